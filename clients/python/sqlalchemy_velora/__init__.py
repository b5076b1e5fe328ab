"""SQLAlchemy dialect for velora-server through pyodbc: URLs
``velora+pyodbc://user:password@host:port/datasource`` (``velora://`` is
the same)."""
from .pyodbc import VeloraDialect_pyodbc

__version__ = "0.1.0"
dialect = VeloraDialect_pyodbc

"""The velora dialect: velora-server through pyodbc and the Velora ODBC driver.

URLs::

    velora+pyodbc://user:password@host:port/datasource?key=value...
    velora://...                      (the same: pyodbc is the only driver)
    velora+pyodbc://user:password@/?dsn=MyDataSource
    velora+pyodbc:///?odbc_connect=<a whole connection string, URL-quoted>

``host`` and ``port`` become the driver's ``Server`` and ``Service``,
``datasource`` its ``Database`` (the server's data source the session
opens); every other query key is passed to the driver as written
(``TLS=require``, ``TLSCAFile=...``), ``driver`` names the ODBC driver
(default ``Velora``, the Unicode one).

The server keeps its data in SQLite or in PostgreSQL and runs SQL in the
storage's own words; the driver reports which one at login (in
``SQL_DBMS_VER``: ``... (SQLite 3.40.1)`` or ``... (PostgreSQL 15.4 ...)``).
Until the first connection the dialect does not know it; the first
connection turns the dialect into the SQLite or the PostgreSQL flavour:
SQLAlchemy's compilers, types and reflection for that database, with
pyodbc underneath.

``executemany`` uses pyodbc's ``fast_executemany`` (parameter arrays: one
request per batch rather than one per row); ``create_engine(...,
fast_executemany=False)`` turns it off.
"""
import datetime
import decimal
import json
import re

from sqlalchemy import exc
from sqlalchemy import sql
from sqlalchemy import types as sqltypes
from sqlalchemy import util
from sqlalchemy.connectors.pyodbc import PyODBCConnector
from sqlalchemy.dialects.postgresql.base import PGCompiler
from sqlalchemy.dialects.postgresql.base import PGDialect
from sqlalchemy.dialects.postgresql.base import PGExecutionContext
from sqlalchemy.dialects.sqlite.base import SQLiteDialect
from sqlalchemy.dialects.sqlite.base import SQLiteExecutionContext
from sqlalchemy.engine import default
from sqlalchemy.engine import reflection

# ODBC's SQL_TXN_* bits, by SQLAlchemy's level names.
_ISOLATION_LEVELS = {
    "READ UNCOMMITTED": 1,
    "READ COMMITTED": 2,
    "REPEATABLE READ": 4,
    "SERIALIZABLE": 8,
}
_STORAGE = re.compile(r"\((SQLite|PostgreSQL) (\d+(?:\.\d+)*)")



# The leading field of each day-time interval type (ODBC's codes 103-113).
_LEADING = {103: 0, 104: 1, 105: 2, 106: 3, 108: 0, 109: 0, 110: 0, 111: 1, 112: 1, 113: 2}


def _interval(sql_type):
    def convert(value):
        if value is None:
            return None
        text = value.decode()
        if sql_type not in _LEADING:
            return text
        sign = -1 if text.startswith("-") else 1
        fields = [float(f) for f in re.split("[ :]", text.lstrip("-"))]
        units = ("days", "hours", "minutes", "seconds")[_LEADING[sql_type]:]
        return sign * datetime.timedelta(**dict(zip(units, fields)))

    return convert

class _VeloraMixin(object):
    """What both flavours share: the connection, the server's version,
    isolation levels through the ODBC attribute, fast_executemany."""

    name = "velora"
    driver = "pyodbc"
    pyodbc_driver_name = "Velora"
    default_paramstyle = "qmark"
    supports_statement_cache = True
    supports_sane_multi_rowcount = False
    # The storage the dialect speaks for: None until the first connection.
    velora_storage = None

    def create_connect_args(self, url):
        opts = url.translate_connect_args(username="user")
        keys = dict(url.query)
        connect_args = {}
        for param in ("ansi", "unicode_results", "autocommit"):
            if param in keys:
                connect_args[param] = util.asbool(keys.pop(param))
        if "odbc_connect" in keys:
            return [[keys.pop("odbc_connect")], connect_args]

        def braced(value):
            value = str(value)
            if ";" in value or value.startswith("{") or value != value.strip():
                value = "{%s}" % value.replace("}", "}}")
            return value

        if "dsn" in keys:
            parts = ["DSN=%s" % braced(keys.pop("dsn"))]
        else:
            parts = ["DRIVER={%s}" % keys.pop("driver", self.pyodbc_driver_name)]
        for key, name in (("host", "Server"), ("port", "Service"), ("database", "Database"),
                          ("user", "UID"), ("password", "PWD")):
            if opts.get(key) not in (None, ""):
                parts.append("%s=%s" % (name, braced(opts[key])))
        parts.extend("%s=%s" % (k, braced(v)) for k, v in keys.items())
        return [[";".join(parts)], connect_args]

    def _velora_storage_of(self, dbapi_connection):
        version = dbapi_connection.getinfo(self.dbapi.SQL_DBMS_VER)
        found = _STORAGE.search(version or "")
        if not found:
            raise exc.InvalidRequestError(
                "velora: the server does not name its storage (SQL_DBMS_VER %r)" % version)
        return found.group(1).lower(), tuple(int(n) for n in found.group(2).split("."))

    def _get_server_version_info(self, connection):
        return self._velora_storage_of(connection.connection)[1]

    # The isolation level is the driver's connection attribute, which the
    # driver applies to the transactions it begins; pyodbc cannot read it
    # back, so the dialect remembers what it set on each connection.
    _velora_levels = {}

    def get_isolation_level(self, dbapi_connection):
        dbapi_connection = getattr(dbapi_connection, "dbapi_connection", dbapi_connection)
        if getattr(dbapi_connection, "autocommit", False):
            return "AUTOCOMMIT"
        level = self._velora_levels.get(id(dbapi_connection))
        if level is None:
            bits = dbapi_connection.getinfo(self.dbapi.SQL_DEFAULT_TXN_ISOLATION)
            level = next((n for n, b in _ISOLATION_LEVELS.items() if b == bits), "SERIALIZABLE")
        return level

    def set_isolation_level(self, dbapi_connection, level):
        if hasattr(dbapi_connection, "dbapi_connection"):
            dbapi_connection = dbapi_connection.dbapi_connection
        if level == "AUTOCOMMIT":
            dbapi_connection.autocommit = True
            return
        if level not in _ISOLATION_LEVELS:
            raise exc.ArgumentError(
                "Invalid value '%s' for isolation_level. Valid isolation levels for %s are %s"
                % (level, self.name, ", ".join(["AUTOCOMMIT"] + list(_ISOLATION_LEVELS))))
        dbapi_connection.autocommit = False
        dbapi_connection.set_attr(self.dbapi.SQL_ATTR_TXN_ISOLATION, _ISOLATION_LEVELS[level])
        self._velora_levels[id(dbapi_connection)] = level

    def on_connect(self):
        level = self.isolation_level

        def connect(dbapi_connection):
            self._velora_levels.pop(id(dbapi_connection), None)  # a new connection
            # PostgreSQL's intervals come as ODBC's interval types, which
            # pyodbc reads only through a converter: day-time ones become
            # timedelta (as PostgreSQL's own drivers give), year-month ones
            # their text ("3-02").
            for sql_type in range(101, 114):
                dbapi_connection.add_output_converter(sql_type, _interval(sql_type))
            if level is not None:
                self.set_isolation_level(dbapi_connection, level)

        return connect

    def do_executemany(self, cursor, statement, parameters, context=None):
        if self.fast_executemany and parameters:
            cursor.fast_executemany = True
            # fast_executemany converts each value to what SQLDescribeParam
            # says of its marker, and a TIMESTAMP marker is described with
            # no fraction digits (precision 19): timestamps are sent with
            # their microseconds as said here.
            sizes = [None] * len(parameters[0])
            for row in parameters:
                for i, value in enumerate(row):
                    if isinstance(value, datetime.datetime):
                        sizes[i] = (self.dbapi.SQL_TYPE_TIMESTAMP, 26, 6)
            if any(sizes):
                cursor.setinputsizes(sizes)
        cursor.executemany(statement, parameters)

    def is_disconnect(self, e, connection, cursor):
        if isinstance(e, self.dbapi.Error) and e.args:
            # 08S01: the link to the server failed; 08003: no connection.
            if e.args[0] in ("08S01", "08003", "01002"):
                return True
        return super(_VeloraMixin, self).is_disconnect(e, connection, cursor)


class _PassDateTime(object):
    """Dates and times go to and come from the driver as such (the server
    stores them in SQLite's text form itself); text read from a column
    without a declared type is parsed."""

    def bind_processor(self, dialect):
        return None

    def literal_processor(self, dialect):
        return lambda value: "'%s'" % value


class _Date(_PassDateTime, sqltypes.Date):
    __visit_name__ = "DATE"

    def result_processor(self, dialect, coltype):
        def process(value):
            if isinstance(value, str):
                return datetime.date.fromisoformat(value[:10])
            if isinstance(value, datetime.datetime):
                return value.date()
            return value

        return process


class _DateTime(_PassDateTime, sqltypes.DateTime):
    __visit_name__ = "DATETIME"

    def result_processor(self, dialect, coltype):
        def process(value):
            if isinstance(value, str):
                return datetime.datetime.fromisoformat(value)
            if isinstance(value, datetime.date) and not isinstance(value, datetime.datetime):
                return datetime.datetime(value.year, value.month, value.day)
            return value

        return process


class _Time(_PassDateTime, sqltypes.Time):
    __visit_name__ = "TIME"

    def result_processor(self, dialect, coltype):
        def process(value):
            return datetime.time.fromisoformat(value) if isinstance(value, str) else value

        return process


def _from_text(parent, convert):
    """A result processor that first turns text into the type's value."""

    def process(value):
        if isinstance(value, str):
            value = convert(value)
        return parent(value) if parent else value

    return process


# A column the storage gives no type (over SQLite an expression without a
# declared type, over PostgreSQL a marker's value in the select list) is
# described as VARCHAR when the statement is prepared, and so reaches
# pyodbc as text: the types read such text back as their own values.
class _Integer(sqltypes.Integer):
    def result_processor(self, dialect, coltype):
        return _from_text(super(_Integer, self).result_processor(dialect, coltype), int)


class _Boolean(sqltypes.Boolean):
    def result_processor(self, dialect, coltype):
        return _from_text(super(_Boolean, self).result_processor(dialect, coltype),
                          lambda text: bool(int(text)))


class _Numeric(sqltypes.Numeric):
    def result_processor(self, dialect, coltype):
        return _from_text(super(_Numeric, self).result_processor(dialect, coltype),
                          decimal.Decimal if self.asdecimal else float)


class _Float(sqltypes.Float):
    def bind_processor(self, dialect):
        # A FLOAT marker has no decimal digits to describe, and
        # fast_executemany converts a Decimal to the described digits:
        # such values go as the float they are stored as.
        return lambda value: float(value) if isinstance(value, decimal.Decimal) else value

    def result_processor(self, dialect, coltype):
        return _from_text(super(_Float, self).result_processor(dialect, coltype),
                          decimal.Decimal if self.asdecimal else float)


# The types both flavours read and send in their own way.
_TYPES = {sqltypes.Date: _Date, sqltypes.DateTime: _DateTime, sqltypes.Time: _Time,
          sqltypes.Integer: _Integer, sqltypes.Boolean: _Boolean, sqltypes.Numeric: _Numeric,
          sqltypes.Float: _Float}


class VeloraSQLiteExecutionContext(SQLiteExecutionContext):
    def get_lastrowid(self):
        # pyodbc has no cursor.lastrowid; the session's SQLite connection
        # knows the row it inserted last.
        cursor = self.root_connection.connection.cursor()
        try:
            return cursor.execute("SELECT last_insert_rowid()").fetchone()[0]
        finally:
            cursor.close()


class VeloraSQLiteDialect(_VeloraMixin, PyODBCConnector, SQLiteDialect):
    """The server over SQLite storage."""

    supports_statement_cache = True

    velora_storage = "sqlite"
    execution_ctx_cls = VeloraSQLiteExecutionContext
    colspecs = util.update_copy(SQLiteDialect.colspecs, _TYPES)
    native_datetime = True

    def __init__(self, fast_executemany=True, **kw):
        # SQLite's dialect asks the DBAPI module for its SQLite version;
        # that of the server's storage is known after the login, and every
        # server's is newer than what those checks are about.
        dbapi = kw.pop("dbapi", None)
        super(VeloraSQLiteDialect, self).__init__(**kw)
        self.dbapi = dbapi
        self.fast_executemany = fast_executemany

    def _get_default_schema_name(self, connection):
        return "main"


class VeloraPGCompiler(PGCompiler):
    def visit_bindparam(self, bindparam, **kw):
        # PostgreSQL infers a marker's type from where it stands, and finds
        # none in "? IS NULL" or a CASE of markers: dates and times, which
        # psycopg2 would have written into the text, say their type.
        text = super(VeloraPGCompiler, self).visit_bindparam(bindparam, **kw)
        if isinstance(bindparam.type, (sqltypes.Date, sqltypes.DateTime, sqltypes.Time)) and \
                not kw.get("literal_binds") and not bindparam.expanding and text.startswith("?"):
            return "CAST(%s AS %s)" % (text, self.dialect.type_compiler.process(bindparam.type))
        return text


class VeloraPGDialect(_VeloraMixin, PyODBCConnector, PGDialect):
    """The server over PostgreSQL storage."""

    supports_statement_cache = True

    velora_storage = "postgresql"
    execution_ctx_cls = PGExecutionContext
    statement_compiler = VeloraPGCompiler
    # An UPDATE or DELETE with RETURNING answers rows: ODBC's row count is
    # then that of the result set, which the driver does not know.
    supports_sane_rowcount_returning = False
    colspecs = util.update_copy(PGDialect.colspecs, _TYPES)

    def __init__(self, fast_executemany=True, **kw):
        kw.pop("native_datetime", None)
        super(VeloraPGDialect, self).__init__(**kw)
        self.fast_executemany = fast_executemany

    def _get_column_info(self, name, format_type, default, notnull, domains, enums, schema,
                         comment, generated, identity):
        # PostgreSQL's one-byte "char" (attgenerated) is described as
        # CHAR(1), so an empty one reads as a blank; the identity options
        # are a JSON object, which reaches pyodbc as text.
        if isinstance(generated, str):
            generated = generated.strip()
        if isinstance(identity, str):
            identity = json.loads(identity)
        return super(VeloraPGDialect, self)._get_column_info(
            name, format_type, default, notnull, domains, enums, schema, comment, generated,
            identity)

    @reflection.cache
    def get_unique_constraints(self, connection, table_name, schema=None, **kw):
        # PostgreSQL's own reads the key's array, which reaches pyodbc as
        # text: here the columns come in key order, one a row.
        table_oid = self.get_table_oid(connection, table_name, schema,
                                       info_cache=kw.get("info_cache"))
        rows = connection.execute(sql.text(
            "SELECT cons.conname AS name, a.attname AS col_name"
            " FROM pg_catalog.pg_constraint cons JOIN pg_catalog.pg_attribute a"
            " ON cons.conrelid = a.attrelid AND a.attnum = ANY(cons.conkey)"
            " WHERE cons.conrelid = :table_oid AND cons.contype = 'u'"
            " ORDER BY cons.conname, array_position(cons.conkey, a.attnum)"
        ).columns(col_name=sqltypes.Unicode), dict(table_oid=table_oid))
        found = {}
        for name, column in rows:
            found.setdefault(name, []).append(column)
        return [{"name": name, "column_names": columns} for name, columns in found.items()]


_FLAVOURS = {"sqlite": VeloraSQLiteDialect, "postgresql": VeloraPGDialect}


class VeloraDialect_pyodbc(_VeloraMixin, PyODBCConnector, default.DefaultDialect):
    """The dialect ``velora+pyodbc://`` names: on the first connection it
    becomes the flavour of the server's storage."""

    supports_statement_cache = True

    def __init__(self, fast_executemany=True, isolation_level=None, json_serializer=None,
                 json_deserializer=None, **kw):
        self._velora_args = dict(kw, fast_executemany=fast_executemany,
                                 isolation_level=isolation_level,
                                 json_serializer=json_serializer,
                                 json_deserializer=json_deserializer)
        super(VeloraDialect_pyodbc, self).__init__(**kw)
        self.isolation_level = isolation_level
        self.fast_executemany = fast_executemany

    def initialize(self, connection):
        storage = self._velora_storage_of(connection.connection)[0]
        flavour = _FLAVOURS[storage]
        args = self._velora_args
        # Built on the class in __init__ and replaced there: the flavour's
        # own are made afresh.
        for name in ("type_compiler", "_type_memos", "_supports_statement_cache"):
            self.__dict__.pop(name, None)
        self.__class__ = flavour
        flavour.__init__(self, **args)
        flavour.initialize(self, connection)



dialect = VeloraDialect_pyodbc

// Command-line parsing: "--name value" and "--name=value" forms.
#include "server/Options.h"

#include <cerrno>
#include <cstdlib>

#include "server/storage/Storage.h"

namespace velsrv {

const char kUsage[] =
    "usage: velora-server [options]\n"
    "       velora-server adduser --users FILE [--password-stdin] [--read-only]\n"
    "                             [--datasource NAME]... NAME\n"
    "\n"
    "  --address A          listen on address A (default 127.0.0.1)\n"
    "  --port P             TCP port (default 5480; 0 picks a free port)\n"
    "  --database PATH      SQLite database for every data source (default velora.db)\n"
    "  --storage URI        PostgreSQL database for every data source instead\n"
    "                       (postgresql://user:password@host:port/dbname?...)\n"
    "  --datasource N=PATH  data source N uses database PATH or URI (repeatable)\n"
    "  --users FILE         users file (name:crypt-hash lines); without it any\n"
    "                       login is accepted and only loopback is allowed\n"
    "  --tls-cert FILE      certificate chain (PEM) for encrypted connections\n"
    "  --tls-key FILE       its private key (PEM)\n"
    "  --allow-plaintext    allow unencrypted connections beyond loopback\n"
    "  --port-file FILE     write the listening port to FILE\n"
    "  --max-clients N      concurrent connections (default 64)\n"
    "  --max-frame BYTES    largest request body, value and fetched row (default 16777216)\n"
    "  --max-statements N   statements per connection (default 256)\n"
    "  --lock-timeout S     seconds a writer waits for the writers before it (default 30)\n"
    "  -v, --verbose        log every request (twice: more)\n"
    "  --trace-frames       hex dump of every frame on standard error\n"
    "  --no-block-fetch     do not offer many rows per fetch request at login\n"
    "  --help               this text\n";

const std::string& Options::DatabaseFor(const std::string& name) const {
  auto it = datasources.find(name);
  return it == datasources.end() ? database : it->second;
}

namespace {

bool Number(const std::string& text, long long low, long long high, long long* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (*end != '\0' || errno == ERANGE || v < low || v > high) return false;
  *out = v;
  return true;
}

}  // namespace

bool ParseOptions(int argc, char** argv, Options* o, std::string* error) {
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    bool hasValue = false;
    size_t eq = arg.find('=');
    if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      hasValue = true;
    }
    auto next = [&](std::string* out) {
      if (hasValue) {
        *out = value;
        return true;
      }
      if (i + 1 >= argc) {
        *error = "option " + arg + " needs a value";
        return false;
      }
      *out = argv[++i];
      return true;
    };
    long long n = 0;
    std::string v;
    if (arg == "--help" || arg == "-h") {
      o->help = true;
    } else if (arg == "-v" || arg == "--verbose") {
      o->verbosity++;
    } else if (arg == "-vv") {
      o->verbosity += 2;
    } else if (arg == "--trace-frames") {
      o->traceFrames = true;
    } else if (arg == "--no-block-fetch") {
      o->blockFetch = false;
    } else if (arg == "--address") {
      if (!next(&o->address)) return false;
    } else if (arg == "--port") {
      if (!next(&v)) return false;
      if (!Number(v, 0, 65535, &n)) return *error = "invalid port " + v, false;
      o->port = static_cast<int>(n);
    } else if (arg == "--database") {
      if (!next(&o->database)) return false;
      if (o->database.empty()) return *error = "empty --database", false;
      if (IsPostgresLocation(o->database))
        return *error = "--database names an SQLite file; use --storage for PostgreSQL", false;
    } else if (arg == "--storage") {
      if (!next(&o->database)) return false;
      if (!IsPostgresLocation(o->database))
        return *error = "--storage needs a postgresql:// URI", false;
    } else if (arg == "--datasource") {
      if (!next(&v)) return false;
      size_t sep = v.find('=');
      if (sep == std::string::npos || sep == 0 || sep + 1 == v.size())
        return *error = "--datasource needs NAME=PATH, not " + v, false;
      o->datasources[v.substr(0, sep)] = v.substr(sep + 1);
    } else if (arg == "--users") {
      if (!next(&o->users)) return false;
    } else if (arg == "--tls-cert") {
      if (!next(&o->tlsCert)) return false;
    } else if (arg == "--tls-key") {
      if (!next(&o->tlsKey)) return false;
    } else if (arg == "--allow-plaintext") {
      o->allowPlaintext = true;
    } else if (arg == "--port-file") {
      if (!next(&o->portFile)) return false;
    } else if (arg == "--max-clients") {
      if (!next(&v)) return false;
      if (!Number(v, 1, 100000, &n)) return *error = "invalid --max-clients " + v, false;
      o->maxClients = static_cast<int>(n);
    } else if (arg == "--max-frame") {
      if (!next(&v)) return false;
      if (!Number(v, 64, 0x7FFFFFFF, &n)) return *error = "invalid --max-frame " + v, false;
      o->maxFrame = static_cast<uint32_t>(n);
    } else if (arg == "--max-statements") {
      if (!next(&v)) return false;
      if (!Number(v, 1, 1000000, &n)) return *error = "invalid --max-statements " + v, false;
      o->maxStatements = static_cast<int>(n);
    } else if (arg == "--lock-timeout") {
      if (!next(&v)) return false;
      if (!Number(v, 1, 86400, &n)) return *error = "invalid --lock-timeout " + v, false;
      o->lockTimeout = static_cast<int>(n);
    } else {
      *error = "unknown option " + arg;
      return false;
    }
  }
  if (o->tlsCert.empty() != o->tlsKey.empty())
    return *error = "--tls-cert and --tls-key go together", false;
  return true;
}

}  // namespace velsrv

// Command line ("--name value" and "--name=value") and configuration file
// ("name = value"): both set options through one table of names.
#include "server/admin/Options.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "server/metrics/MetricsAuth.h"
#include "server/metrics/MetricsHttp.h"
#include "server/storage/Storage.h"

namespace velsrv {

const char kPackageVersion[] = VEL_VERSION;

const char kUsage[] =
    "usage: velora-server [--config FILE] [options]\n"
    "       velora-server users [--users FILE | --config FILE] list\n"
    "       velora-server users [--users FILE | --config FILE] add|passwd|remove|grant ... NAME\n"
    "       velora-server status [--metrics A:P | --config FILE] [--interval S]\n"
    "\n"
    "  --config FILE        read options from FILE (key = value); the command line wins\n"
    "  --address A          listen on address A (default 127.0.0.1)\n"
    "  --port P             TCP port (default 5480; 0 picks a free port)\n"
    "  --database PATH      SQLite database for every data source (default velora.db)\n"
    "  --storage URI        PostgreSQL database for every data source instead\n"
    "                       (postgresql://user:password@host:port/dbname?...)\n"
    "  --read-storage URI   a standby of --storage: read-only sessions run there\n"
    "                       (repeatable: the first that answers)\n"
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
    "  --drain-timeout S    after SIGTERM, seconds running statements may take (default 30)\n"
    "  --metrics A:P        serve metrics at http://A:P/metrics (off by default; P\n"
    "                       alone: loopback); velora-server status summarises them\n"
    "  --metrics-auth K:FILE  scrapers must send the secret of FILE's first line: K is\n"
    "                       bearer (a token) or basic (USER:PASSWORD); re-read on SIGHUP\n"
    "  --metrics-tls        serve the metrics over HTTPS with --tls-cert and --tls-key\n"
    "  -v, --verbose        log every request (twice: more)\n"
    "  --trace-frames       hex dump of every frame on standard error\n"
    "  --no-block-fetch     do not offer many rows per fetch request at login\n"
    "  --no-batch           do not offer many parameter sets per request at login\n"
    "  --no-stream          do not offer blocks of rows asked for ahead at login\n"
    "  --no-quick           do not offer executions answered with their first rows\n"
    "  --print-config       print the options as a configuration file and exit\n"
    "  --version            print the version and exit\n"
    "  --help               this text\n"
    "\n"
    "SIGHUP re-reads the TLS certificate and the metrics secret and checks the\n"
    "users file again; the users file is read at every login. SIGTERM refuses\n"
    "new logins, lets running requests finish (--drain-timeout) and stops;\n"
    "SIGINT stops at once.\n";

const std::string& Options::DatabaseFor(const std::string& name) const {
  auto it = datasources.find(name);
  return it == datasources.end() ? database : it->second;
}

namespace {

bool Number(const std::string& text, long long low, long long high, long long* out,
            std::string* error) {
  char* end = nullptr;
  errno = 0;
  long long v = text.empty() ? 0 : std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno == ERANGE || v < low || v > high) {
    *error = "invalid value \"" + text + "\" (a number from " + std::to_string(low) + " to " +
             std::to_string(high) + ")";
    return false;
  }
  *out = v;
  return true;
}

bool Boolean(const std::string& text, bool* out, std::string* error) {
  if (text == "yes" || text == "true" || text == "on" || text == "1") return *out = true, true;
  if (text == "no" || text == "false" || text == "off" || text == "0") return *out = false, true;
  *error = "invalid value \"" + text + "\" (yes or no)";
  return false;
}

// The flags of the file ("name = yes|no"); on the command line they are
// --name or --no-name (SetFlag). Null for other names.
bool* FileFlag(const std::string& name, Options* o) {
  if (name == "allow-plaintext") return &o->allowPlaintext;
  if (name == "trace-frames") return &o->traceFrames;
  if (name == "block-fetch") return &o->blockFetch;
  if (name == "batch") return &o->batch;
  if (name == "stream") return &o->stream;
  if (name == "quick") return &o->quick;
  if (name == "metrics-tls") return &o->metricsTls;
  return nullptr;
}

// The options that take a value: on the command line "--name value", in
// the file "name = value". Returns false with *error; an unknown name
// leaves *error empty.
bool SetValue(const std::string& name, const std::string& v, Options* o, std::string* error) {
  long long n = 0;
  bool flag = false;
  error->clear();
  if (name == "address") {
    if (v.empty()) return *error = "empty address", false;
    o->address = v;
  } else if (name == "port") {
    if (!Number(v, 0, 65535, &n, error)) return false;
    o->port = static_cast<int>(n);
  } else if (name == "database") {
    if (v.empty()) return *error = "empty path", false;
    if (IsPostgresLocation(v))
      return *error = "names an SQLite file; use storage for a PostgreSQL URI", false;
    o->database = v;
  } else if (name == "storage") {
    if (!IsPostgresLocation(v))
      return *error = "needs a postgresql:// URI, not \"" + v + "\"", false;
    o->database = v;
  } else if (name == "read-storage") {
    if (!IsPostgresLocation(v))
      return *error = "needs a postgresql:// URI, not \"" + v + "\"", false;
    o->readStorage.push_back(v);
  } else if (name == "datasource") {
    size_t sep = v.find('=');
    if (sep == std::string::npos || sep == 0 || sep + 1 == v.size())
      return *error = "needs NAME=PATH, not \"" + v + "\"", false;
    o->datasources[v.substr(0, sep)] = v.substr(sep + 1);
  } else if (name == "users") {
    o->users = v;
  } else if (name == "tls-cert") {
    o->tlsCert = v;
  } else if (name == "tls-key") {
    o->tlsKey = v;
  } else if (name == "port-file") {
    o->portFile = v;
  } else if (name == "max-clients") {
    if (!Number(v, 1, 100000, &n, error)) return false;
    o->maxClients = static_cast<int>(n);
  } else if (name == "max-frame") {
    if (!Number(v, 64, 0x7FFFFFFF, &n, error)) return false;
    o->maxFrame = static_cast<uint32_t>(n);
  } else if (name == "max-statements") {
    if (!Number(v, 1, 1000000, &n, error)) return false;
    o->maxStatements = static_cast<int>(n);
  } else if (name == "lock-timeout") {
    if (!Number(v, 1, 86400, &n, error)) return false;
    o->lockTimeout = static_cast<int>(n);
  } else if (name == "drain-timeout") {
    if (!Number(v, 0, 86400, &n, error)) return false;
    o->drainTimeout = static_cast<int>(n);
  } else if (name == "metrics") {  // empty: off (a file may turn it off)
    std::string host, port;
    if (!v.empty() && !SplitEndpoint(v, &host, &port, error)) return false;
    o->metrics = v;
  } else if (name == "metrics-auth") {  // empty: none (a file may turn it off)
    if (!v.empty() && !ValidMetricsAuth(v, error)) return false;
    o->metricsAuth = v;
  } else if (name == "verbose") {  // file only: the command line counts -v
    if (!Number(v, 0, 2, &n, error)) return false;
    o->verbosity = static_cast<int>(n);
  } else if (bool* target = FileFlag(name, o)) {
    if (!Boolean(v, &flag, error)) return false;
    *target = flag;
  } else {
    return false;
  }
  return true;
}

// The flags of the command line; false for other names.
bool SetFlag(const std::string& arg, Options* o) {
  if (arg == "--help" || arg == "-h") {
    o->help = true;
  } else if (arg == "--version") {
    o->version = true;
  } else if (arg == "--print-config") {
    o->printConfig = true;
  } else if (arg == "-v" || arg == "--verbose") {
    o->verbosity++;
  } else if (arg == "-vv") {
    o->verbosity += 2;
  } else if (arg == "--trace-frames") {
    o->traceFrames = true;
  } else if (arg == "--no-block-fetch") {
    o->blockFetch = false;
  } else if (arg == "--no-batch") {
    o->batch = false;
  } else if (arg == "--no-stream") {
    o->stream = false;
  } else if (arg == "--no-quick") {
    o->quick = false;
  } else if (arg == "--allow-plaintext") {
    o->allowPlaintext = true;
  } else if (arg == "--metrics-tls") {
    o->metricsTls = true;
  } else {
    return false;
  }
  return true;
}

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

}  // namespace

bool ReadConfigFile(const std::string& path, Options* o, std::string* error) {
  std::ifstream in(path);
  if (!in) return *error = "cannot read configuration file " + path, false;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    const std::string where = path + ":" + std::to_string(number) + ": ";
    size_t eq = line.find('=');
    if (eq == std::string::npos) return *error = where + "expected key = value", false;
    const std::string key = Trim(line.substr(0, eq));
    if (!SetValue(key, Trim(line.substr(eq + 1)), o, error))
      return *error =
                 where + (error->empty() ? "unknown key \"" + key + "\"" : key + ": " + *error),
             false;
  }
  o->config = path;
  return true;
}

std::string ConfigText(const Options& o) {
  auto yes = [](bool b) { return b ? "yes" : "no"; };
  std::string t;
  t += "address = " + o.address + "\n";
  t += "port = " + std::to_string(o.port) + "\n";
  t += (IsPostgresLocation(o.database) ? "storage = " : "database = ") + o.database + "\n";
  for (const auto& r : o.readStorage) t += "read-storage = " + r + "\n";
  for (const auto& d : o.datasources) t += "datasource = " + d.first + "=" + d.second + "\n";
  if (!o.users.empty()) t += "users = " + o.users + "\n";
  if (!o.tlsCert.empty()) t += "tls-cert = " + o.tlsCert + "\ntls-key = " + o.tlsKey + "\n";
  t += std::string("allow-plaintext = ") + yes(o.allowPlaintext) + "\n";
  if (!o.portFile.empty()) t += "port-file = " + o.portFile + "\n";
  t += "max-clients = " + std::to_string(o.maxClients) + "\n";
  t += "max-frame = " + std::to_string(o.maxFrame) + "\n";
  t += "max-statements = " + std::to_string(o.maxStatements) + "\n";
  t += "lock-timeout = " + std::to_string(o.lockTimeout) + "\n";
  t += "drain-timeout = " + std::to_string(o.drainTimeout) + "\n";
  if (!o.metrics.empty()) t += "metrics = " + o.metrics + "\n";
  if (!o.metricsAuth.empty()) t += "metrics-auth = " + o.metricsAuth + "\n";
  t += std::string("metrics-tls = ") + yes(o.metricsTls) + "\n";
  t += "verbose = " + std::to_string(o.verbosity) + "\n";
  t += std::string("trace-frames = ") + yes(o.traceFrames) + "\n";
  t += std::string("block-fetch = ") + yes(o.blockFetch) + "\n";
  t += std::string("batch = ") + yes(o.batch) + "\n";
  t += std::string("stream = ") + yes(o.stream) + "\n";
  t += std::string("quick = ") + yes(o.quick) + "\n";
  return t;
}

bool ParseOptions(int argc, char** argv, Options* o, std::string* error) {
  // The file first, so that the command line wins; -v on the command line
  // replaces the file's verbose.
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--config" && i + 1 >= argc) return *error = "--config needs a value", false;
    std::string path = arg == "--config"                     ? argv[i + 1]
                       : arg.compare(0, 9, "--config=") == 0 ? arg.substr(9)
                                                             : "";
    if (arg == "--config" || !path.empty()) {
      if (path.empty()) return *error = "--config needs a value", false;
      if (!ReadConfigFile(path, o, error)) return false;
      break;
    }
    if (arg == "--") break;
  }
  const int fileVerbosity = o->verbosity;
  o->verbosity = -1;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    if (o->verbosity < 0 && (arg == "-v" || arg == "-vv" || arg == "--verbose")) o->verbosity = 0;
    if (SetFlag(arg, o)) continue;
    std::string value;
    size_t eq = arg.find('=');
    const bool joined = arg.compare(0, 2, "--") == 0 && eq != std::string::npos;
    if (joined) {
      value = arg.substr(eq + 1);
      arg.resize(eq);
    }
    if (arg.compare(0, 2, "--") != 0 || arg.size() == 2)
      return *error = "unexpected argument \"" + arg + "\"", false;
    // Flags of the file (verbose, block-fetch, ...) are no options here.
    const std::string name = arg.substr(2);
    Options scratch;
    std::string unused;
    const bool known =
        arg == "--config" || (name != "verbose" && FileFlag(name, &scratch) == nullptr &&
                              (SetValue(name, "", &scratch, &unused) || !unused.empty()));
    if (!known) return *error = "unknown option " + arg, false;
    if (!joined && i + 1 >= argc) return *error = arg + " needs a value", false;
    if (!joined) value = argv[++i];
    if (arg == "--config") continue;
    if (!SetValue(name, value, o, error)) return *error = arg + ": " + *error, false;
  }
  if (o->verbosity < 0) o->verbosity = fileVerbosity;
  if (o->tlsCert.empty() != o->tlsKey.empty())
    return *error = "--tls-cert and --tls-key go together", false;
  if (o->metricsTls && o->tlsCert.empty())
    return *error = "--metrics-tls needs --tls-cert and --tls-key", false;
  return true;
}

}  // namespace velsrv

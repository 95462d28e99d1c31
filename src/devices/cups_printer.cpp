#include "devices/cups_printer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <span>
#include <utility>

#ifdef LABELS_WITH_CUPS
#include <cups/cups.h>
#include <dlfcn.h>
#endif

#include "devices/spooler_probe.h"
#include "system/deadline.h"
#include "text/quoting.h"

namespace labels::devices {

namespace {

constexpr std::string_view kCupsScheme = "cups:";
constexpr std::array<std::string_view, 2> kUriSchemes{"ipp://", "ipps://"};

// A printer-state-reasons keyword without its severity.
std::string_view ReasonBase(std::string_view reason) {
  for (std::string_view severity : {"-error", "-warning", "-report"}) {
    if (reason.ends_with(severity)) return reason.substr(0, reason.size() - severity.size());
  }
  return reason;
}

bool HasReason(const PrinterState& state, std::initializer_list<std::string_view> bases) {
  return std::any_of(state.reasons.begin(), state.reasons.end(), [&](const std::string& reason) {
    return std::find(bases.begin(), bases.end(), ReasonBase(reason)) != bases.end();
  });
}

bool HasErrorReason(const PrinterState& state) {
  return std::any_of(state.reasons.begin(), state.reasons.end(),
                     [](const std::string& reason) { return reason.ends_with("-error"); });
}

}  // namespace

std::optional<SpoolerQueue> ParseSpoolerQueue(std::string_view name) {
  if (name.starts_with(kCupsScheme)) {
    return SpoolerQueue{SpoolerQueue::Kind::Named, std::string(name.substr(kCupsScheme.size()))};
  }
  for (std::string_view scheme : kUriSchemes) {
    if (name.starts_with(scheme)) return SpoolerQueue{SpoolerQueue::Kind::Uri, std::string(name)};
  }
  return std::nullopt;
}

// "stopped, paused", "not accepting jobs", "media-empty-error".
std::string ReasonForPrinterState(const PrinterState& state) {
  std::vector<std::string> parts;
  if (state.state == PrinterState::kStopped) parts.emplace_back("stopped");
  if (!state.accepting) parts.emplace_back("not accepting jobs");
  for (const std::string& reason : state.reasons) {
    if (reason != "none") parts.push_back(text::Visible(reason));
  }
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
  return text;
}

std::string QueueNameForDiagnostic(const SpoolerQueue& queue) {
  if (queue.kind == SpoolerQueue::Kind::Named) return std::string(kCupsScheme) + queue.name;
  const std::size_t authority = queue.name.find("://") + 3;
  const std::size_t path = queue.name.find('/', authority);
  const std::size_t user_end = queue.name.rfind('@', path);
  if (user_end == std::string::npos || user_end < authority) return queue.name;
  return queue.name.substr(0, authority) + queue.name.substr(user_end + 1);
}

DeviceStatus StatusForPrinterState(const PrinterState& state) {
  if (HasReason(state, {"media-empty", "media-needed"})) return DeviceStatus::OutOfPaper;
  if (state.state == PrinterState::kStopped || !state.accepting || HasReason(state, {"offline"})) {
    return DeviceStatus::Timeout;
  }
  if (HasErrorReason(state)) return DeviceStatus::Fault;
  return DeviceStatus::Ok;
}

#ifdef LABELS_WITH_CUPS

namespace {

// The calls this printer makes into libcups.
#define LABELS_CUPS_CALLS(X) \
  X(cupsConnectDest)         \
  X(cupsCopyDestInfo)        \
  X(cupsCreateDestJob)       \
  X(cupsDoRequest)           \
  X(cupsEncryption)          \
  X(cupsFinishDestDocument)  \
  X(cupsFreeDestInfo)        \
  X(cupsFreeDests)           \
  X(cupsGetDests2)           \
  X(cupsGetDestWithURI)      \
  X(cupsGetNamedDest)        \
  X(cupsGetOption)           \
  X(cupsLastError)           \
  X(cupsLastErrorString)     \
  X(cupsServer)              \
  X(cupsStartDestDocument)   \
  X(cupsWriteRequestData)    \
  X(httpClose)               \
  X(httpConnect2)            \
  X(httpError)               \
  X(httpSeparateURI)         \
  X(httpSetTimeout)          \
  X(ippAddInteger)           \
  X(ippAddString)            \
  X(ippAddStrings)           \
  X(ippDelete)               \
  X(ippFindAttribute)        \
  X(ippGetBoolean)           \
  X(ippGetCount)             \
  X(ippGetInteger)           \
  X(ippGetStatusCode)        \
  X(ippGetString)            \
  X(ippNewRequest)           \
  X(ippPort)

// libcups, loaded when a spooler printer is first opened instead of linked:
// with the score of libraries it pulls in it would more than double the
// memory of every run, printing to a spooler or not.
struct CupsLibrary {
#define LABELS_CUPS_MEMBER(name) decltype(&::name) name = nullptr;
  LABELS_CUPS_CALLS(LABELS_CUPS_MEMBER)
#undef LABELS_CUPS_MEMBER
};

struct CupsLoad {
  std::optional<CupsLibrary> library;
  std::string error;  // why not, when it is not there
};

CupsLoad LoadCups() {
  void* handle = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return {std::nullopt, dlerror()};
  CupsLibrary library;
  std::string missing;
#define LABELS_CUPS_RESOLVE(name)                                           \
  library.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)); \
  if (library.name == nullptr) missing = #name;
  LABELS_CUPS_CALLS(LABELS_CUPS_RESOLVE)
#undef LABELS_CUPS_RESOLVE
  if (!missing.empty()) return {std::nullopt, "libcups.so.2 has no " + missing};
  return {library, ""};
}

// Loaded once and never unloaded: libcups keeps state of its own (the
// server, the last error) for the rest of the process.
const CupsLoad& Cups() {
  static const CupsLoad loaded = LoadCups();
  return loaded;
}

// Big runs from redirected input wait for nothing: past this much the
// job is started and the bytes streamed into it, so that memory stays
// bounded and the run still goes out as one job.
constexpr std::size_t kMostGathered = 1 << 20;

// How often a call into libcups that waits for the server comes back to
// look at signals and the deadline.
constexpr double kLookEverySeconds = 0.1;

using Clock = std::chrono::steady_clock;

// One exchange with the server. libcups calls back while it waits; an end
// asked for by a signal is kept to be thrown once libcups has returned.
// At the close nothing is thrown: a signal only cuts the exchange short
// and stays recorded for the frame.
struct Watch {
  Watch(system::SignalWait& signals_in, Clock::time_point deadline_in, bool closing_in = false)
      : signals(signals_in), deadline(deadline_in), closing(closing_in) {}
  system::SignalWait& signals;
  Clock::time_point deadline;
  bool closing;
  std::optional<system::EndSignal> end;
  bool timed_out = false;
};

int KeepWaiting(http_t*, void* data) {
  Watch& watch = *static_cast<Watch*>(data);
  if (watch.closing) {
    if (watch.signals.Wait(-1, 0, 0) == system::SignalWait::Outcome::Interrupted) return 0;
  } else {
    try {
      watch.signals.Check();
    } catch (const system::EndSignal& signal) {
      watch.end = signal;
      return 0;
    }
  }
  if (Clock::now() < watch.deadline) return 1;
  watch.timed_out = true;
  return 0;
}

void Arm(const CupsLibrary& cups, http_t* http, Watch& watch) {
  cups.httpSetTimeout(http, kLookEverySeconds, KeepWaiting, &watch);
}

// What a failed exchange means: the signal's end, the limit, or otherwise.
DeviceStatus Failure(const Watch& watch, DeviceStatus otherwise) {
  if (watch.end) throw *watch.end;
  return watch.timed_out ? DeviceStatus::Timeout : otherwise;
}

bool Succeeded(ipp_status_t status) { return status <= IPP_STATUS_OK_CONFLICTING; }

// Every keyword of a response's attribute; none when it is not there.
std::vector<std::string> Keywords(const CupsLibrary& cups, ipp_t* response, const char* name) {
  std::vector<std::string> keywords;
  if (ipp_attribute_t* found = cups.ippFindAttribute(response, name, IPP_TAG_KEYWORD)) {
    for (int i = 0; i < cups.ippGetCount(found); ++i)
      keywords.emplace_back(cups.ippGetString(found, i, nullptr));
  }
  return keywords;
}

PrinterState StateFrom(const CupsLibrary& cups, ipp_t* response) {
  PrinterState state;
  if (ipp_attribute_t* found = cups.ippFindAttribute(response, "printer-state", IPP_TAG_ENUM)) {
    state.state = cups.ippGetInteger(found, 0);
  }
  if (ipp_attribute_t* found =
          cups.ippFindAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN)) {
    state.accepting = cups.ippGetBoolean(found, 0) != 0;
  }
  state.reasons = Keywords(cups, response, "printer-state-reasons");
  return state;
}

JobState JobStateFrom(const CupsLibrary& cups, ipp_t* response) {
  JobState state;
  if (ipp_attribute_t* found = cups.ippFindAttribute(response, "job-state", IPP_TAG_ENUM)) {
    state.state = cups.ippGetInteger(found, 0);
  }
  state.reasons = Keywords(cups, response, "job-state-reasons");
  if (ipp_attribute_t* found =
          cups.ippFindAttribute(response, "job-printer-state-message", IPP_TAG_TEXT)) {
    if (const char* message = cups.ippGetString(found, 0, nullptr)) state.message = message;
  }
  return state;
}

// What the printer uses of a URI; nothing when libcups cannot split it.
struct UriParts {
  std::string host;
  int port = 0;
  std::string resource;
};

std::optional<UriParts> SplitUri(const CupsLibrary& cups, const char* uri) {
  std::array<char, 32> scheme{};
  std::array<char, 256> user{};
  std::array<char, 256> host{};
  std::array<char, 1024> path{};
  int port = 0;
  if (cups.httpSeparateURI(HTTP_URI_CODING_ALL, uri, scheme.data(), scheme.size(), user.data(),
                           user.size(), host.data(), host.size(), &port, path.data(),
                           path.size()) < HTTP_URI_STATUS_OK) {
    return std::nullopt;
  }
  return UriParts{host.data(), port, path.data()};
}

}  // namespace

// The connection to the server and what it said of the destination.
struct CupsConnection {
  explicit CupsConnection(const CupsLibrary& library) : cups(library) {}

  const CupsLibrary& cups;
  http_t* http = nullptr;
  cups_dest_t* dest = nullptr;
  cups_dinfo_t* info = nullptr;
  std::string printer_uri;
  std::string resource;

  CupsConnection(const CupsConnection&) = delete;
  CupsConnection& operator=(const CupsConnection&) = delete;
  ~CupsConnection() {
    if (info != nullptr) cups.cupsFreeDestInfo(info);
    if (dest != nullptr) cups.cupsFreeDests(1, dest);
    if (http != nullptr) cups.httpClose(http);
  }

  // The server's own queue, or the default destination.
  DeviceStatus ConnectNamed(const std::string& queue, Watch& watch) {
    int cancel = 0;
    http = cups.httpConnect2(cups.cupsServer(), cups.ippPort(), nullptr, AF_UNSPEC,
                             cups.cupsEncryption(), 1, system::MillisecondsUntil(watch.deadline), &cancel);
    if (http == nullptr) return NoSpooler(cups.cupsServer());
    Arm(cups, http, watch);
    if (!Answers()) return Failure(watch, NoSpooler(cups.cupsServer()));
    dest = cups.cupsGetNamedDest(http, queue.empty() ? nullptr : queue.c_str(), nullptr);
    if (dest == nullptr) {
      failure = queue.empty() ? "no default destination (lpoptions -d QUEUE sets one)"
                              : "no queue " + text::Visible(queue) + " on the spooler";
      return Failure(watch, DeviceStatus::Unavailable);
    }
    return Describe(cups.cupsGetOption("printer-uri-supported", dest->num_options, dest->options),
                    watch);
  }

  DeviceStatus ConnectUri(const std::string& uri, Watch& watch) {
    dest = cups.cupsGetDestWithURI(nullptr, uri.c_str());
    if (dest == nullptr) return DeviceStatus::Unavailable;
    // Straight to the queue the URI names: without the flag libcups would
    // have the local server make a temporary queue for it.
    int cancel = 0;
    std::array<char, 1024> ignored{};
    http = cups.cupsConnectDest(dest, CUPS_DEST_FLAGS_DEVICE, system::MillisecondsUntil(watch.deadline),
                                &cancel, ignored.data(), ignored.size(), nullptr, nullptr);
    if (http == nullptr) return NoSpooler(uri.c_str());
    Arm(cups, http, watch);
    return Describe(uri.c_str(), watch);
  }

  // uri: the queue's, for the state requests.
  DeviceStatus Describe(const char* uri, const Watch& watch) {
    if (uri == nullptr) return DeviceStatus::Unavailable;
    info = cups.cupsCopyDestInfo(http, dest);
    if (info == nullptr) return Failure(watch, DeviceStatus::Unavailable);
    const std::optional<UriParts> parts = SplitUri(cups, uri);
    if (!parts) return DeviceStatus::Unavailable;
    printer_uri = uri;
    resource = parts->resource;
    return DeviceStatus::Ok;
  }

  // libcups, when the server does not answer a request for a named queue
  // within the limit, tries again on connections of its own that wait a
  // minute each: the server is asked this first, on our connection (the
  // probe asks before, but not a server that wants TLS from the start).
  // Any answer will do, a refusal included.
  bool Answers() {
    ipp_t* request = cups.ippNewRequest(IPP_OP_CUPS_GET_DEFAULT);
    ipp_t* response = cups.cupsDoRequest(http, request, "/");  // frees the request
    const bool answered = response != nullptr;
    cups.ippDelete(response);
    return answered;
  }

  DeviceStatus NoSpooler(const char* where) {
    const std::string server = where == nullptr ? "" : text::Visible(where);
    failure = "no spooler answers at " + server + ": " + text::Visible(cups.cupsLastErrorString());
    return DeviceStatus::Unavailable;
  }

  // One request about the queue, and about a job of it when job is not 0,
  // for the wanted attributes; what read makes of a successful answer.
  template <typename State>
  std::optional<State> Ask(ipp_op_t operation, std::span<const char* const> wanted, int job,
                           State (*read)(const CupsLibrary&, ipp_t*)) {
    ipp_t* request = cups.ippNewRequest(operation);
    cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                      printer_uri.c_str());
    if (job != 0) cups.ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job);
    cups.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                       static_cast<int>(wanted.size()), nullptr, wanted.data());
    ipp_t* response = cups.cupsDoRequest(http, request, resource.c_str());  // frees the request
    std::optional<State> state;
    if (response != nullptr && Succeeded(cups.ippGetStatusCode(response))) {
      state = read(cups, response);
    }
    cups.ippDelete(response);
    return state;
  }

  // What the server says of the last finished job; nothing when it does
  // not answer.
  std::optional<JobState> ReadJobState() {
    static const char* const kWanted[] = {"job-state", "job-state-reasons",
                                          "job-printer-state-message"};
    return Ask<JobState>(IPP_OP_GET_JOB_ATTRIBUTES, kWanted, finished_job, JobStateFrom);
  }

  std::optional<PrinterState> ReadState() {
    static const char* const kWanted[] = {"printer-state", "printer-state-reasons",
                                          "printer-is-accepting-jobs"};
    return Ask<PrinterState>(IPP_OP_GET_PRINTER_ATTRIBUTES, kWanted, 0, StateFrom);
  }

  // A raw job, with the destination's options (lpoptions) as every CUPS
  // client sends them, its document open for the bytes. Failures of the
  // exchange are the caller's to sort.
  bool StartJob() {
    int id = 0;
    if (!Succeeded(cups.cupsCreateDestJob(http, dest, info, &id, "labels", dest->num_options,
                                          dest->options))) {
      return false;
    }
    if (cups.cupsStartDestDocument(http, dest, info, id, "labels", CUPS_FORMAT_RAW, 0, nullptr,
                                   1) != HTTP_STATUS_CONTINUE) {
      return false;
    }
    job_open = true;
    job = id;
    return true;
  }

  bool WriteJob(const std::string& bytes) {
    return cups.cupsWriteRequestData(http, bytes.data(), bytes.size()) == HTTP_STATUS_CONTINUE;
  }

  bool FinishJob() {
    job_open = false;
    if (!Succeeded(cups.cupsFinishDestDocument(http, dest, info))) return false;
    finished_job = job;
    return true;
  }

  bool job_open = false;
  int job = 0;           // the job open or last opened
  int finished_job = 0;  // the last job the server took whole; 0 before one
  std::string failure;   // why the connection could not be made, for the user
};

namespace {

// The connection's own error when the server has gone: it closed, reset,
// or its socket is no more.
bool SpoolerWentAway(const CupsConnection& connection) {
  if (connection.http == nullptr) return false;
  switch (connection.cups.httpError(connection.http)) {
    case EPIPE:
    case ECONNRESET:
    case ECONNREFUSED:
    case ENOTCONN:
    case ENOENT: return true;
    default: return connection.cups.cupsLastError() == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
  }
}

// Why an exchange failed: the limit, a server that went away, or what the
// server or libcups said.
std::string ReasonForFailedExchange(const CupsConnection& connection, const Watch& watch) {
  if (watch.timed_out) return std::string(kNotReadyInTime);
  const std::string said = text::Visible(connection.cups.cupsLastErrorString());
  if (SpoolerWentAway(connection)) return "the spooler went away (" + said + ")";
  return said;
}

DeviceStatus JobRefused(const CupsConnection& connection, const Watch& watch,
                        std::string& reason) {
  const CupsLibrary& cups = connection.cups;
  const bool rejecting = cups.cupsLastError() == IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS;
  const DeviceStatus status =
      Failure(watch, rejecting ? DeviceStatus::Timeout : DeviceStatus::IoError);
  reason = "job refused: " + ReasonForFailedExchange(connection, watch);
  return status;
}

struct ServerName {
  std::string host;
  std::uint16_t port = 0;
};

// libcups writes an IPv6 server in brackets; the resolver takes it bare.
std::string WithoutBrackets(std::string_view host) {
  if (host.size() > 2 && host.starts_with('[') && host.ends_with(']')) {
    host = host.substr(1, host.size() - 2);
  }
  return std::string(host);
}

// The host libcups will look up for the queue; nothing for a local socket
// or a DNS-SD service name, which the system resolver does not know.
std::optional<ServerName> ServerToLookUp(const CupsLibrary& cups, const SpoolerQueue& queue) {
  if (queue.kind == SpoolerQueue::Kind::Named) {
    const std::string host = WithoutBrackets(cups.cupsServer());
    if (host.empty() || host.starts_with('/')) return std::nullopt;
    return ServerName{host, static_cast<std::uint16_t>(cups.ippPort())};
  }
  const std::optional<UriParts> parts = SplitUri(cups, queue.name.c_str());
  if (!parts) return std::nullopt;
  const std::string_view name = parts->host;
  if (name.empty() || name.find("._tcp") != std::string_view::npos) return std::nullopt;
  return ServerName{WithoutBrackets(name), static_cast<std::uint16_t>(parts->port)};
}

// The scheduler's own socket, when the spooler is reached through one.
std::optional<SocketAddress> LocalServer(const CupsLibrary& cups, const SpoolerQueue& queue) {
  if (queue.kind != SpoolerQueue::Kind::Named) return std::nullopt;
  const std::string server = cups.cupsServer();
  if (!server.starts_with('/')) return std::nullopt;
  return LocalSocketAddress(server);
}

// A server that expects TLS from the first byte would not answer the
// probe's plain request.
bool SpeaksPlainHttpFirst(const CupsLibrary& cups, const SpoolerQueue& queue) {
  if (queue.kind == SpoolerQueue::Kind::Uri && queue.name.starts_with("ipps://")) return false;
  return cups.cupsEncryption() != HTTP_ENCRYPTION_ALWAYS;
}

// The state first: a queue that would only hold the job is not ready.
// reason: why, when it is not Ok.
DeviceStatus StartJob(CupsConnection& connection, const Watch& watch, std::string& reason) {
  const std::optional<PrinterState> state = connection.ReadState();
  if (!state) {
    const DeviceStatus status = Failure(watch, DeviceStatus::IoError);
    reason = ReasonForFailedExchange(connection, watch);
    return status;
  }
  if (const DeviceStatus status = StatusForPrinterState(*state); status != DeviceStatus::Ok) {
    reason = ReasonForPrinterState(*state);
    return status;
  }
  if (!connection.StartJob()) return JobRefused(connection, watch, reason);
  return DeviceStatus::Ok;
}

// The gathered bytes into the job, started first if it is not yet.
DeviceStatus Stream(CupsConnection& connection, std::string& gathered, Watch& watch,
                    std::string& reason) {
  Arm(connection.cups, connection.http, watch);
  if (!connection.job_open) {
    if (const DeviceStatus status = StartJob(connection, watch, reason);
        status != DeviceStatus::Ok) {
      return status;
    }
  }
  if (!connection.WriteJob(gathered)) return JobRefused(connection, watch, reason);
  gathered.clear();
  return DeviceStatus::Ok;
}

// The job ends with the bytes still gathered; nothing to do when nothing
// was printed since the last.
DeviceStatus EndJob(CupsConnection& connection, std::string& gathered, Watch& watch,
                    std::string& reason) {
  if (!connection.job_open && gathered.empty()) return DeviceStatus::Ok;
  if (const DeviceStatus status = Stream(connection, gathered, watch, reason);
      status != DeviceStatus::Ok) {
    return status;
  }
  if (!connection.FinishJob()) return JobRefused(connection, watch, reason);
  return DeviceStatus::Ok;
}

}  // namespace

namespace {

// A queue's state as cupsGetDests gives it: its options, as text.
PrinterState StateOfDest(const CupsLibrary& cups, const cups_dest_t& dest) {
  PrinterState state;
  const auto option = [&](const char* name) -> std::string_view {
    const char* value = cups.cupsGetOption(name, dest.num_options, dest.options);
    return value == nullptr ? std::string_view() : std::string_view(value);
  };
  if (const std::string_view printer_state = option("printer-state"); !printer_state.empty()) {
    state.state = printer_state.front() - '0';
  }
  state.accepting = option("printer-is-accepting-jobs") != "false";
  std::string_view reasons = option("printer-state-reasons");
  while (!reasons.empty()) {
    const std::size_t comma = std::min(reasons.find(','), reasons.size());
    if (reasons.substr(0, comma) != "none") state.reasons.emplace_back(reasons.substr(0, comma));
    reasons.remove_prefix(std::min(comma + 1, reasons.size()));
  }
  return state;
}

}  // namespace

std::vector<SpoolerListing> ListSpoolerQueues(std::chrono::milliseconds limit) {
  const CupsLoad& loaded = Cups();
  if (!loaded.library) return {};
  const CupsLibrary& cups = *loaded.library;
  int cancel = 0;
  http_t* http = cups.httpConnect2(cups.cupsServer(), cups.ippPort(), nullptr, AF_UNSPEC, cups.cupsEncryption(),
                                   1, static_cast<int>(limit.count()), &cancel);
  if (http == nullptr) return {};
  cups_dest_t* dests = nullptr;
  const int count = cups.cupsGetDests2(http, &dests);
  std::vector<SpoolerListing> queues;
  for (int i = 0; i < count; ++i) {
    const cups_dest_t& dest = dests[i];
    if (dest.instance != nullptr) continue;
    queues.push_back({dest.name, StateOfDest(cups, dest), dest.is_default != 0});
  }
  cups.cupsFreeDests(count, dests);
  cups.httpClose(http);
  return queues;
}

CupsPrinter::~CupsPrinter() { Close(); }

DeviceStatus CupsPrinter::Open() {
  if (connection_) return DeviceStatus::Ok;
  signals_.Check();
  const CupsLoad& loaded = Cups();
  if (!loaded.library) return Fail(DeviceStatus::Unavailable, "no libcups: " + loaded.error);
  const CupsLibrary& cups = *loaded.library;
  Watch watch{signals_, Clock::now() + limit_};
  // libcups' own lookup has no limit; ours, first, fails a resolver that
  // does not answer within it, and libcups then mostly finds the answer
  // quickly (cached, or asked again of a server that answers).
  std::vector<SocketAddress> addresses;
  std::string where = cups.cupsServer();
  if (const std::optional<ServerName> server = ServerToLookUp(cups, queue_)) {
    where = server->host + ":" + std::to_string(server->port);
    Lookup lookup = LookUpWithin(server->host, server->port, resolver_, watch.deadline, signals_);
    if (lookup.outcome == Lookup::Outcome::TimedOut) {
      return Fail(DeviceStatus::Timeout, std::string(kNotReadyInTime));
    }
    if (lookup.outcome == Lookup::Outcome::NotFound) {
      return Fail(DeviceStatus::Unavailable, "unknown server " + text::Visible(server->host));
    }
    addresses = std::move(lookup.addresses);
  } else if (const std::optional<SocketAddress> local = LocalServer(cups, queue_)) {
    addresses.push_back(*local);
  }
  if (SpeaksPlainHttpFirst(cups, queue_)) {
    if (const DeviceStatus status = ProbeServer(addresses, where, watch.deadline);
        status != DeviceStatus::Ok) {
      return status;
    }
  }
  auto connection = std::make_unique<CupsConnection>(cups);
  const DeviceStatus status = queue_.kind == SpoolerQueue::Kind::Named
                                  ? connection->ConnectNamed(queue_.name, watch)
                                  : connection->ConnectUri(queue_.name, watch);
  if (status == DeviceStatus::Timeout) return Fail(status, std::string(kNotReadyInTime));
  if (status != DeviceStatus::Ok) {
    return Fail(status, !connection->failure.empty()
                            ? connection->failure
                            : "unknown queue or unreachable server: " +
                                  text::Visible(cups.cupsLastErrorString()));
  }
  connection_ = std::move(connection);
  return status;
}

// Until the job has settled (printed, refused, or held where it is) or the
// limit has passed, asked again every so often; a signal ends the wait.
std::optional<JobFate> CupsPrinter::FollowFinishedJob() {
  if (!connection_ || connection_->finished_job == 0) return std::nullopt;
  constexpr int kAskEveryMs = 100;
  Watch watch{signals_, Clock::now() + limit_};
  Arm(connection_->cups, connection_->http, watch);
  const int id = connection_->finished_job;
  std::optional<JobState> last;
  for (;;) {
    const std::optional<JobState> state = connection_->ReadJobState();
    if (watch.end) throw *watch.end;
    if (!state) {
      if (watch.timed_out && last) return UnsettledFate(id, *last);
      return JobFate{JobFate::Kind::Queued, id,
                     "no word of it since: " + ReasonForFailedExchange(*connection_, watch)};
    }
    if (std::optional<JobFate> fate = SettledFate(id, *state)) return fate;
    last = state;
    const int left = system::MillisecondsUntil(watch.deadline);
    if (left == 0) return UnsettledFate(id, *state);
    if (signals_.Wait(-1, 0, std::min(left, kAskEveryMs)) ==
        system::SignalWait::Outcome::Interrupted) {
      signals_.Check();
    }
  }
}

// The first address that answers will do; one that takes the connection
// and says nothing uses up the limit.
DeviceStatus CupsPrinter::ProbeServer(const std::vector<SocketAddress>& addresses,
                                      const std::string& where,
                                      std::chrono::steady_clock::time_point deadline) {
  int refusal = 0;
  for (const SocketAddress& address : addresses) {
    const Probe probe = ProbeSpooler(address, deadline, signals_);
    if (probe.outcome == ProbeOutcome::Answers) return DeviceStatus::Ok;
    if (probe.outcome == ProbeOutcome::NoAnswer) {
      return Fail(DeviceStatus::Timeout, std::string(kNotReadyInTime));
    }
    refusal = probe.error;
  }
  if (addresses.empty()) return DeviceStatus::Ok;
  return Fail(DeviceStatus::Unavailable, "no spooler answers at " + text::Visible(where) + ": " +
                                             std::strerror(refusal));
}

DeviceStatus CupsPrinter::Fail(DeviceStatus status, std::string reason) {
  failure_reason_ = std::move(reason);
  return status;
}

DeviceFailure CupsPrinter::Failure() const {
  return {text::Visible(QueueNameForDiagnostic(queue_)), failure_reason_};
}

// The byte that fills the buffer is the one whose exchange failed.
WriteResult CupsPrinter::Write(Bytes bytes) {
  if (!connection_) return {0, Fail(DeviceStatus::Unavailable, "not open")};
  signals_.Check();  // a long feed gathers without ever waiting
  std::size_t taken = 0;
  while (taken < bytes.size()) {
    const std::size_t piece = std::min(bytes.size() - taken, kMostGathered - gathered_.size());
    gathered_.append(reinterpret_cast<const char*>(bytes.data() + taken), piece);
    taken += piece;
    if (gathered_.size() < kMostGathered) continue;
    if (const DeviceStatus status = Exchange(Step::Stream); status != DeviceStatus::Ok) {
      return {taken - 1, status};
    }
  }
  return {taken, DeviceStatus::Ok};
}

DeviceStatus CupsPrinter::Flush() {
  if (!connection_) return DeviceStatus::Ok;
  return Exchange(Step::Finish);
}

DeviceStatus CupsPrinter::Exchange(Step step) {
  Watch watch{signals_, Clock::now() + limit_};
  failed_ = true;  // stays so if a signal ends the run inside
  const DeviceStatus status = step == Step::Stream
                                  ? Stream(*connection_, gathered_, watch, failure_reason_)
                                  : EndJob(*connection_, gathered_, watch, failure_reason_);
  failed_ = status != DeviceStatus::Ok;
  return status;
}

// The last bytes go out unless the printer has already failed; nothing
// of that is reported any more.
void CupsPrinter::Close() {
  if (!connection_) return;
  if (!failed_) {
    Watch watch{signals_, Clock::now() + limit_, /*closing=*/true};
    std::string ignored;
    (void)EndJob(*connection_, gathered_, watch, ignored);  // nobody is told any more
  }
  connection_.reset();
  gathered_.clear();
}

#else  // built without the spooler

struct CupsConnection {};

std::vector<SpoolerListing> ListSpoolerQueues(std::chrono::milliseconds) { return {}; }

CupsPrinter::~CupsPrinter() = default;
DeviceStatus CupsPrinter::Open() { return DeviceStatus::Unavailable; }
WriteResult CupsPrinter::Write(Bytes) { return {0, DeviceStatus::Unavailable}; }
DeviceStatus CupsPrinter::Flush() { return DeviceStatus::Ok; }
std::optional<JobFate> CupsPrinter::FollowFinishedJob() { return std::nullopt; }
void CupsPrinter::Close() {}
DeviceFailure CupsPrinter::Failure() const {
  return {text::Visible(QueueNameForDiagnostic(queue_)),
          "this build has no CUPS support (built with -DLABELS_CUPS=OFF)"};
}

#endif

CupsPrinter::CupsPrinter(SpoolerQueue queue, std::chrono::milliseconds not_ready_limit,
                         system::SignalWait& signals, Resolver resolver)
    : queue_(std::move(queue)),
      limit_(not_ready_limit),
      signals_(signals),
      resolver_(std::move(resolver)) {}

}  // namespace labels::devices

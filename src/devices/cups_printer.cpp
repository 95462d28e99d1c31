#include "devices/cups_printer.h"

#include <algorithm>
#include <array>
#include <utility>

#ifdef LABELS_WITH_CUPS
#include <cups/cups.h>
#include <dlfcn.h>
#endif

#include "system/deadline.h"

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
    if (reason != "none") parts.push_back(reason);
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
  X(httpSeparateURI)         \
  X(httpSetTimeout)          \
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

PrinterState StateFrom(const CupsLibrary& cups, ipp_t* response) {
  PrinterState state;
  if (ipp_attribute_t* found = cups.ippFindAttribute(response, "printer-state", IPP_TAG_ENUM)) {
    state.state = cups.ippGetInteger(found, 0);
  }
  if (ipp_attribute_t* found =
          cups.ippFindAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN)) {
    state.accepting = cups.ippGetBoolean(found, 0) != 0;
  }
  if (ipp_attribute_t* found =
          cups.ippFindAttribute(response, "printer-state-reasons", IPP_TAG_KEYWORD)) {
    for (int i = 0; i < cups.ippGetCount(found); ++i)
      state.reasons.emplace_back(cups.ippGetString(found, i, nullptr));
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
    if (http == nullptr) return DeviceStatus::Unavailable;
    Arm(cups, http, watch);
    dest = cups.cupsGetNamedDest(http, queue.empty() ? nullptr : queue.c_str(), nullptr);
    if (dest == nullptr) return Failure(watch, DeviceStatus::Unavailable);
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
    if (http == nullptr) return DeviceStatus::Unavailable;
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

  std::optional<PrinterState> ReadState() {
    ipp_t* request = cups.ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                      printer_uri.c_str());
    static const char* const kWanted[] = {"printer-state", "printer-state-reasons",
                                          "printer-is-accepting-jobs"};
    cups.ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                       static_cast<int>(std::size(kWanted)), nullptr, kWanted);
    ipp_t* response = cups.cupsDoRequest(http, request, resource.c_str());  // frees the request
    std::optional<PrinterState> state;
    if (response != nullptr && Succeeded(cups.ippGetStatusCode(response)))
      state = StateFrom(cups, response);
    cups.ippDelete(response);
    return state;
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
    return true;
  }

  bool WriteJob(const std::string& bytes) {
    return cups.cupsWriteRequestData(http, bytes.data(), bytes.size()) == HTTP_STATUS_CONTINUE;
  }

  bool FinishJob() {
    job_open = false;
    return Succeeded(cups.cupsFinishDestDocument(http, dest, info));
  }

  bool job_open = false;
};

namespace {

// Why an exchange failed: the limit, or what the server or libcups said.
std::string ReasonForFailedExchange(const CupsLibrary& cups, const Watch& watch) {
  return watch.timed_out ? std::string(kNotReadyInTime) : std::string(cups.cupsLastErrorString());
}

DeviceStatus JobRefused(const CupsConnection& connection, const Watch& watch,
                        std::string& reason) {
  const CupsLibrary& cups = connection.cups;
  const bool rejecting = cups.cupsLastError() == IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS;
  const DeviceStatus status =
      Failure(watch, rejecting ? DeviceStatus::Timeout : DeviceStatus::IoError);
  reason = "job refused: " + ReasonForFailedExchange(cups, watch);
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

// The state first: a queue that would only hold the job is not ready.
// reason: why, when it is not Ok.
DeviceStatus StartJob(CupsConnection& connection, const Watch& watch, std::string& reason) {
  const std::optional<PrinterState> state = connection.ReadState();
  if (!state) {
    const DeviceStatus status = Failure(watch, DeviceStatus::IoError);
    reason = ReasonForFailedExchange(connection.cups, watch);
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
  if (const std::optional<ServerName> server = ServerToLookUp(cups, queue_)) {
    const Lookup lookup =
        LookUpWithin(server->host, server->port, resolver_, watch.deadline, signals_);
    if (lookup.outcome == Lookup::Outcome::TimedOut) {
      return Fail(DeviceStatus::Timeout, std::string(kNotReadyInTime));
    }
    if (lookup.outcome == Lookup::Outcome::NotFound) {
      return Fail(DeviceStatus::Unavailable, "unknown server " + server->host);
    }
  }
  auto connection = std::make_unique<CupsConnection>(cups);
  const DeviceStatus status = queue_.kind == SpoolerQueue::Kind::Named
                                  ? connection->ConnectNamed(queue_.name, watch)
                                  : connection->ConnectUri(queue_.name, watch);
  if (status == DeviceStatus::Timeout) return Fail(status, std::string(kNotReadyInTime));
  if (status != DeviceStatus::Ok) {
    return Fail(status, "unknown queue or unreachable server: " +
                            std::string(cups.cupsLastErrorString()));
  }
  connection_ = std::move(connection);
  return status;
}

DeviceStatus CupsPrinter::Fail(DeviceStatus status, std::string reason) {
  failure_reason_ = std::move(reason);
  return status;
}

DeviceFailure CupsPrinter::Failure() const {
  return {QueueNameForDiagnostic(queue_), failure_reason_};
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

CupsPrinter::~CupsPrinter() = default;
DeviceStatus CupsPrinter::Open() { return DeviceStatus::Unavailable; }
WriteResult CupsPrinter::Write(Bytes) { return {0, DeviceStatus::Unavailable}; }
DeviceStatus CupsPrinter::Flush() { return DeviceStatus::Ok; }
void CupsPrinter::Close() {}
DeviceFailure CupsPrinter::Failure() const {
  return {QueueNameForDiagnostic(queue_),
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

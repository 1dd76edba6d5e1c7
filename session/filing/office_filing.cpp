// The office's filing run: the workers, the queue of what is due (questions for receipts
// before new sends) and the rows' updates.

#include "session/filing/office_filing.h"

#include <algorithm>
#include <optional>

#include "common/cp1250.h"
#include "common/error.h"
#include "filing/xades.h"

namespace vat7 {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using RowState = RowFiling::State;
using Outcome = FilingResult::Outcome;

// The office's history line of a row's filing (empty when there is nothing to say).
std::string LineOf(const RowFiling& filing, bool afterSend) {
  const std::vector<FilingLine> lines =
      FilingWords(filing, afterSend ? FilingWording::kOfficeAfterSend : FilingWording::kOfficeLine);
  return lines.empty() ? std::string() : lines.front().text;
}

RowFiling Failed(std::string detail) {
  RowFiling filing;
  filing.state = RowState::kFailed;
  filing.detail = std::move(detail);
  return filing;
}

}  // namespace

struct OfficeFilingRunner::State {
  enum class Step { kDecide, kAsk };
  struct Task {
    Step step = Step::kDecide;
    std::size_t target = 0;
  };
  struct Ask {
    Clock::time_point due;
    std::size_t target;
    bool operator>(const Ask& other) const { return due > other.due; }
  };
  // A target whose receipt is being asked for.
  struct Asking {
    Clock::time_point since;  // its send (or the first question of this run)
    milliseconds next{0};     // the wait before the question after the next one
    int status = 0;           // the status the row last showed
  };

  Job job;
  std::function<void()> notify;
  FilingOptions options;  // the job's, for one request at a time
  std::function<std::string(const std::string&)> prepare;

  mutable std::mutex mutex;
  std::condition_variable wake;
  bool cancelled = false;
  // When the requests under way are abandoned (options.gateway.cancel), in the steady
  // clock's ticks: never before a cancel.
  std::atomic<Clock::rep> abandonAt{Clock::time_point::max().time_since_epoch().count()};
  bool closing = false;  // the runner is being destroyed: the taker is told nothing more
  std::string stopped;
  std::deque<std::size_t> fresh;  // targets not looked at yet, in order
  std::vector<Ask> asks;          // a heap, the earliest due on top
  std::vector<Asking> asking;     // by target
  std::deque<Update> updates;
  std::size_t finished = 0;
  std::size_t inFlight = 0;
  // The requests to the gateway under way (at most job.requests) and the wait for one of
  // them to end.
  std::size_t requesting = 0;
  std::condition_variable requestEnded;
  std::vector<std::thread> workers;

  bool Halted() const { return cancelled || !stopped.empty(); }
  bool Idle() const { return Halted() || (fresh.empty() && asks.empty() && inFlight == 0); }
  std::optional<Task> Next(std::unique_lock<std::mutex>& lock);
  void Work();
  void Perform(const Task& task);
  void DecideAndBegin(std::size_t target);
  void Send(std::size_t target);
  void AskUpo(std::size_t target);
  void AfterQuestion(std::size_t target, const RowFiling& filing, const std::string& noAnswer);
  void Schedule(std::size_t target, Clock::time_point since, milliseconds first, const RowFiling& filing,
                const std::string& line);
  void Finish(std::size_t target, RowFiling filing, std::string line);
  void Stop(std::size_t target, const std::exception& error);
  // A request the run's cancel abandoned: the row keeps what its files say.
  void Abandoned(std::size_t target, const NetworkError& error);
  // Nothing new starts; the requests under way are abandoned after grace.
  void Cancel(milliseconds grace);
  void Push(std::unique_lock<std::mutex>& lock, std::size_t target, RowFiling filing, std::string line);
};

// The next thing to do, waiting until one is due; none once the run has nothing more to
// start (all done, cancelled or stopped).
std::optional<OfficeFilingRunner::State::Task> OfficeFilingRunner::State::Next(
    std::unique_lock<std::mutex>& lock) {
  for (;;) {
    if (Idle()) return std::nullopt;
    const Clock::time_point now = Clock::now();
    if (!asks.empty() && asks.front().due <= now) {
      std::pop_heap(asks.begin(), asks.end(), std::greater<>());
      const std::size_t target = asks.back().target;
      asks.pop_back();
      return Task{Step::kAsk, target};
    }
    if (!fresh.empty()) {
      const std::size_t target = fresh.front();
      fresh.pop_front();
      return Task{Step::kDecide, target};
    }
    if (asks.empty()) {
      wake.wait(lock);  // a request under way may yet schedule a question
    } else {
      // A copy: while this waits, another worker's question may grow the heap and move
      // its elements, and the wait reads its deadline again after it wakes.
      const Clock::time_point due = asks.front().due;
      wake.wait_until(lock, due);
    }
  }
}

void OfficeFilingRunner::State::Work() {
  std::unique_lock lock(mutex);
  while (const std::optional<Task> task = Next(lock)) {
    ++inFlight;
    lock.unlock();
    Perform(*task);
    lock.lock();
    --inFlight;
    wake.notify_all();
  }
  wake.notify_all();
  const bool tell = !closing;
  lock.unlock();
  if (tell) notify();  // the taker may now find the run done
}

void OfficeFilingRunner::State::Perform(const Task& task) {
  try {
    if (task.step == Step::kDecide)
      DecideAndBegin(task.target);
    else
      AskUpo(task.target);
  } catch (const std::exception& e) {
    Finish(task.target, Failed(ErrorText(e)), "Błąd wysyłki: " + ErrorText(e));
  } catch (...) {
    Finish(task.target, Failed("nieznany błąd"), "Błąd wysyłki");
  }
}

// What the row needs, from what its files say: a send, a question for its receipt, or
// nothing in this run.
void OfficeFilingRunner::State::DecideAndBegin(std::size_t target) {
  const FilingTarget& files = job.targets[target];
  const RowFiling now = ReadRowFiling(files.dir, files.xmlName);
  const bool sends = job.mode != Mode::kFetchUpo;
  const bool fetches = job.mode != Mode::kSend;
  if (sends && (now.state == RowState::kNotSent || now.state == RowState::kSending)) return Send(target);
  if (fetches && now.state == RowState::kProcessing)
    return Schedule(target, Clock::now(), milliseconds{0}, now,
                    "Pytanie o UPO, numer referencyjny " + now.refId);
  // Filed already, refused as it stands, or its files unreadable: left as it is.
  Finish(target, now, now.state == RowState::kFailed ? LineOf(now, false) : "");
}

void OfficeFilingRunner::State::Send(std::size_t target) {
  const FilingTarget& files = job.targets[target];
  FilingResult result;
  try {
    result = SendDeclaration({files.dir, files.xmlName, job.signing, prepare}, options);
  } catch (const SigningError& e) {
    return Stop(target, e);
  } catch (const NetworkError& e) {
    if (e.kind == NetworkError::Kind::kCancelled) return Abandoned(target, e);
    if (!e.mayHaveReached) return Stop(target, e);
    RowFiling filing;
    filing.state = RowState::kSending;
    return Finish(target, filing,
                  "Brak odpowiedzi bramki (" + ErrorText(e) + "): następne wysłanie powtórzy te same dane");
  }
  const RowFiling filing = OutcomeOf(result);
  if (result.outcome == Outcome::kProcessing)
    return Schedule(target, Clock::now(), kFirstUpoWait, filing, LineOf(filing, true));
  Finish(target, filing, LineOf(filing, true));
}

void OfficeFilingRunner::State::AskUpo(std::size_t target) {
  const FilingTarget& files = job.targets[target];
  try {
    const FilingResult result = FetchUpo(files.dir, files.xmlName, options);
    const RowFiling filing = OutcomeOf(result);
    if (result.outcome == Outcome::kProcessing) return AfterQuestion(target, filing, "");
    Finish(target, filing, LineOf(filing, false));
  } catch (const NetworkError& e) {
    if (e.kind == NetworkError::Kind::kCancelled) return Abandoned(target, e);
    if (!e.mayHaveReached) return Stop(target, e);
    // A question changes nothing at the gateway: it is only asked again.
    AfterQuestion(target, ReadRowFiling(files.dir, files.xmlName), ErrorText(e));
  }
}

// Still processing (or no answer to the question): asked again by the schedule while the
// wait from the send lasts, else the row stays as it is, its receipt for a later fetch.
void OfficeFilingRunner::State::AfterQuestion(std::size_t target, const RowFiling& filing,
                                              const std::string& noAnswer) {
  std::unique_lock lock(mutex);
  Asking& schedule = asking[target];
  const Clock::time_point now = Clock::now();
  const bool asksAgain = now + schedule.next - schedule.since <= job.options.wait;
  std::string line;
  if (!noAnswer.empty())
    line = "Brak odpowiedzi na pytanie o UPO (" + noAnswer + ")";
  else if (!asksAgain || filing.status != schedule.status)
    line = LineOf(filing, false);
  if (!asksAgain) {
    line += (line.empty() ? "" : "; ") + std::string("UPO do pobrania później");
    ++finished;
    Push(lock, target, filing, line);
    return;
  }
  asks.push_back({now + schedule.next, target});
  std::push_heap(asks.begin(), asks.end(), std::greater<>());
  schedule.next = UpoWaitAfter(schedule.next);
  if (filing.status != schedule.status || !line.empty()) {
    schedule.status = filing.status;
    Push(lock, target, filing, line);
  } else {
    lock.unlock();
  }
  wake.notify_all();
}

// The first question for the receipt, first after since (its wait counted from since).
void OfficeFilingRunner::State::Schedule(std::size_t target, Clock::time_point since, milliseconds first,
                                         const RowFiling& filing, const std::string& line) {
  std::unique_lock lock(mutex);
  if (first > job.options.wait) {
    ++finished;
    Push(lock, target, filing, line + "; UPO do pobrania później");
    return;
  }
  asking[target] = {since, UpoWaitAfter(first), filing.status};
  asks.push_back({since + first, target});
  std::push_heap(asks.begin(), asks.end(), std::greater<>());
  Push(lock, target, filing, line);
  wake.notify_all();
}

void OfficeFilingRunner::State::Finish(std::size_t target, RowFiling filing, std::string line) {
  std::unique_lock lock(mutex);
  ++finished;
  Push(lock, target, std::move(filing), std::move(line));
}

// A cause every row shares: said once, and nothing new starts.
// A row under way that met it too after it was said keeps what its files say.
void OfficeFilingRunner::State::Stop(std::size_t target, const std::exception& error) {
  const std::string message = ErrorText(error);
  const FilingTarget& files = job.targets[target];
  const RowFiling now = ReadRowFiling(files.dir, files.xmlName);
  std::unique_lock lock(mutex);
  const bool first = stopped.empty();
  if (first) stopped = message;
  ++finished;
  if (first)
    Push(lock, target, Failed(message), "Wysyłanie przerwane: " + message);
  else
    Push(lock, target, now, "");
  wake.notify_all();
}

void OfficeFilingRunner::State::Abandoned(std::size_t target, const NetworkError& error) {
  const FilingTarget& files = job.targets[target];
  RowFiling now = ReadRowFiling(files.dir, files.xmlName);
  Finish(target, now, "Przerwano: " + ErrorText(error));
}

void OfficeFilingRunner::State::Cancel(milliseconds grace) {
  {
    const std::lock_guard lock(mutex);
    cancelled = true;
  }
  const Clock::rep at = (Clock::now() + grace).time_since_epoch().count();
  Clock::rep was = abandonAt.load();
  while (at < was && !abandonAt.compare_exchange_weak(was, at)) {
  }
  wake.notify_all();
}

// Queues the row's update and tells the taker (after the lock is let go).
void OfficeFilingRunner::State::Push(std::unique_lock<std::mutex>& lock, std::size_t target, RowFiling filing,
                                     std::string line) {
  updates.push_back({job.targets[target].row, std::move(filing), std::move(line)});
  const bool tell = !closing;
  lock.unlock();
  if (tell) notify();
}

OfficeFilingRunner::OfficeFilingRunner(Job job, std::function<void()> notify)
    : state_(std::make_unique<State>()) {
  State& run = *state_;
  run.job = std::move(job);
  run.notify = std::move(notify);
  run.options = run.job.options;
  run.options.returnAfterSend = true;
  run.options.wait = std::chrono::seconds{0};  // one question per request: the runner keeps the schedule
  run.options.sendAnew = false;
  run.options.progress = nullptr;
  run.options.gateway.cancel = [&run] {
    return Clock::now().time_since_epoch().count() >= run.abandonAt.load();
  };
  // Twice as many workers as requests at once: while some wait for the gateway, the others
  // sign and write their records and receipts (each flushed to the disk), so the requests
  // follow one another without a gap. Only the requests themselves are counted. One
  // request at a time stays one declaration at a time, from its signature to its receipt.
  const std::size_t requests = std::clamp<std::size_t>(run.job.requests, 1, kMaxRequests);
  run.options.transport = [&run, requests, post = run.job.options.transport](
                              const Gateway& gateway, std::string_view action, std::string_view body) {
    {
      std::unique_lock lock(run.mutex);
      run.requestEnded.wait(lock, [&run, requests] { return run.requesting < requests; });
      ++run.requesting;
    }
    struct Ended {
      State& run;
      ~Ended() {
        {
          const std::lock_guard lock(run.mutex);
          --run.requesting;
        }
        run.requestEnded.notify_one();
      }
    } ended{run};
    return post ? post(gateway, action, body) : PostSoap(gateway, action, body);
  };
  // The flow's waits (before a request is repeated) end at a cancel too.
  if (!run.options.clock.sleep)
    run.options.clock.sleep = [&run](milliseconds wait) {
      std::unique_lock lock(run.mutex);
      run.wake.wait_for(lock, wait, [&run] { return run.cancelled; });
    };
  run.prepare = [signer = run.job.signer, clock = run.job.options.clock](const std::string& declaration) {
    if (!signer)
      throw SigningError(SigningError::Kind::kNotFound, Utf8ToCp1250Lossy("Brak klucza do podpisu"));
    return SignXades(declaration, *signer, clock.now());
  };
  run.asking.resize(run.job.targets.size());
  for (std::size_t i = 0; i < run.job.targets.size(); ++i) run.fresh.push_back(i);
  const std::size_t threads = std::min(requests > 1 ? 2 * requests : 1, run.job.targets.size());
  if (threads > 0) PrepareFilingThreads();
  for (std::size_t i = 0; i < threads; ++i) run.workers.emplace_back([&run] { run.Work(); });
}

OfficeFilingRunner::~OfficeFilingRunner() {
  {
    const std::lock_guard lock(state_->mutex);
    state_->closing = true;
  }
  state_->Cancel(milliseconds{0});
  for (std::thread& worker : state_->workers)
    if (worker.joinable()) worker.join();
}

void OfficeFilingRunner::Cancel() {
  state_->Cancel(kAbandonAfter);
  state_->notify();
}

std::vector<OfficeFilingRunner::Update> OfficeFilingRunner::Take() {
  const std::lock_guard lock(state_->mutex);
  std::vector<Update> taken(std::make_move_iterator(state_->updates.begin()),
                            std::make_move_iterator(state_->updates.end()));
  state_->updates.clear();
  return taken;
}

std::size_t OfficeFilingRunner::Count() const { return state_->job.targets.size(); }

std::size_t OfficeFilingRunner::Finished() const {
  const std::lock_guard lock(state_->mutex);
  return state_->finished;
}

bool OfficeFilingRunner::Done() const {
  const std::lock_guard lock(state_->mutex);
  return state_->updates.empty() && state_->inFlight == 0 &&
         (state_->finished == state_->job.targets.size() || state_->Halted());
}

std::string OfficeFilingRunner::Stopped() const {
  const std::lock_guard lock(state_->mutex);
  return state_->stopped;
}

}  // namespace vat7

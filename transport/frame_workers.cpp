/*
 * Serves frame jobs on a lazily grown pool of threads that share one mutex, one job deque and one
 * list of finished answers. submit queues a job and starts a thread when the queued jobs outnumber
 * the idle threads, up to maxThreads_. Each thread builds its own FrameDispatch, serves one job at
 * a time outside the lock, appends the answer and calls finished_. stop clears the queue and joins
 * every thread.
 */
#include "transport/frame_workers.h"

#include <pthread.h>

#include <algorithm>

FrameWorkers::FrameWorkers(const FrameDispatch::Config& config, uint8_t passNumber,
                           size_t maxThreads, std::function<void()> finished)
    : config_(config),
      passNumber_(passNumber),
      maxThreads_(std::max<size_t>(maxThreads, 1)),
      finished_(std::move(finished)) {}

FrameWorkers::~FrameWorkers() { stop(); }

void FrameWorkers::submit(Job job) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    // With 2 threads idle and this job making 3 queued, 3 > 2 starts a thread if fewer than
    // maxThreads_ run; with 3 idle it only wakes one.
    jobs_.push_back(std::move(job));
    // A thread that was woken but has not taken its job yet still counts as idle.
    if (jobs_.size() > idle_ && threads_.size() < maxThreads_)
        threads_.emplace_back(&FrameWorkers::run, this);
    else
        jobReady_.notify_one();
}

void FrameWorkers::takeDone(std::vector<Done>& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    out.insert(out.end(), std::make_move_iterator(done_.begin()),
               std::make_move_iterator(done_.end()));
    done_.clear();
}

void FrameWorkers::stop() {
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        jobs_.clear();
        // Threads are joined outside the lock, because each needs the mutex to see stopping_ and
        // return.
        threads.swap(threads_);
    }
    jobReady_.notify_all();
    for (auto& t : threads) t.join();
}

size_t FrameWorkers::threads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_.size();
}

void FrameWorkers::run() {
    pthread_setname_np(pthread_self(), "tcp-serve");
    // Each thread owns its dispatch, so handlers on different threads share no dispatch state.
    FrameDispatch dispatch(config_);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        ++idle_;
        jobReady_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        --idle_;
        if (stopping_) return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();

        Done done;
        done.client = job.client;
        // Handlers write their answers in place, up to the largest body.
        const size_t length = job.body.size();
        // `length` stays the served length; the extra room lets a handler write a longer answer
        // into the same buffer.
        job.body.resize(std::max(length, FrameDispatch::kBodyRoom));
        dispatch.serve(job.body.data(), length, Requester::make(passNumber_, job.client),
                       done.answer);
        job = Job();  // its memory goes before the next frame comes

        lock.lock();
        done_.push_back(std::move(done));
        lock.unlock();
        // Called without the lock, so the callback may call takeDone, which locks mutex_, without
        // deadlocking.
        if (finished_) finished_();
        lock.lock();
    }
}

#include "base/WorkQueue.h"

#include <QThread>
#include <QThreadPool>

#include <utility>

namespace quillora {

namespace {
// The queue whose work the current thread runs. Saved and restored around each item, so that a
// manual queue drained from inside another queue's work hands the mark back when it is done.
thread_local const WorkQueue* t_currentQueue = nullptr;
} // namespace

WorkQueue::WorkQueue(QString label, int width, Scheduler& mainScheduler, Mode mode)
    : m_label(std::move(label)),
      m_width(std::max(1, width)),
      m_scheduler(mainScheduler),
      m_mode(mode),
      m_life(std::make_shared<Life>())
{
    m_life->queue = this;
    if (m_mode == Mode::Threads) {
        m_pool = new QThreadPool();
        m_pool->setObjectName(m_label);
        m_pool->setMaxThreadCount(m_width);
        m_pool->setExpiryTimeout(30000);
    }
}

WorkQueue::~WorkQueue()
{
    stop();
    delete m_pool;
}

void WorkQueue::stop()
{
    {
        const std::lock_guard lock(m_life->mutex);
        m_life->queue = nullptr;
    }
    std::deque<std::function<void()>> dropped;
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
        dropped.swap(m_pending);
    }
    // Dropped here, outside the lock: what a piece of work holds may queue more as it goes.
    dropped.clear();
    if (m_pool)
        m_pool->waitForDone();
}

bool WorkQueue::enqueue(std::function<void()>& work)
{
    const std::lock_guard lock(m_mutex);
    if (m_stopped)
        return false;
    m_pending.push_back(std::move(work));
    return true;
}

void WorkQueue::async(std::function<void()> work)
{
    // Refused work goes with this call, after the lock is released.
    if (enqueue(work) && m_mode == Mode::Threads)
        startNext();
}

// Items leave the pending list in order and at most `width` run at once, so a width of 1 is a
// true serial queue (the pool alone would not promise order).
void WorkQueue::startNext()
{
    std::function<void()> next;
    {
        std::lock_guard lock(m_mutex);
        if (m_running >= m_width || m_pending.empty())
            return;
        next = std::move(m_pending.front());
        m_pending.pop_front();
        ++m_running;
    }
    m_pool->start([this, next = std::move(next)] {
        QThread::currentThread()->setObjectName(m_label);
        runItem(next);
        {
            std::lock_guard lock(m_mutex);
            --m_running;
        }
        m_idle.notify_all();
        startNext();
    });
}

int WorkQueue::runAll()
{
    int ran = 0;
    for (;;) {
        std::function<void()> next;
        {
            std::lock_guard lock(m_mutex);
            if (m_pending.empty())
                break;
            next = std::move(m_pending.front());
            m_pending.pop_front();
        }
        runItem(next);
        ++ran;
    }
    return ran;
}

void WorkQueue::runItem(const std::function<void()>& item)
{
    struct Mark {
        const WorkQueue* previous;
        explicit Mark(const WorkQueue* queue)
            : previous(std::exchange(t_currentQueue, queue))
        { }
        ~Mark() { t_currentQueue = previous; }
    } mark(this);
    item();
}

void WorkQueue::sync(const std::function<void()>& work)
{
    if (m_mode == Mode::Manual || isCurrent()) {
        runItem(work);
        return;
    }
    // The item says it is over when it goes: after it ran, or unrun when a stop drops it.
    struct Done {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
    };
    struct Signal {
        explicit Signal(std::shared_ptr<Done> s)
            : state(std::move(s))
        { }
        Signal(const Signal&) = delete;
        Signal& operator=(const Signal&) = delete;
        std::shared_ptr<Done> state;
        ~Signal()
        {
            {
                const std::lock_guard lock(state->mutex);
                state->done = true;
            }
            state->changed.notify_all();
        }
    };
    const auto state = std::make_shared<Done>();
    std::function<void()> item = [&work, over = std::make_shared<Signal>(state)] { work(); };
    if (!enqueue(item))
        return;
    startNext();
    std::unique_lock lock(state->mutex);
    state->changed.wait(lock, [&] { return state->done; });
}

void WorkQueue::asyncAfter(double seconds, std::function<void()> work)
{
    m_scheduler.postAfter(seconds, [life = m_life, work = std::move(work)]() mutable {
        // Held while the work is handed over, so that the queue cannot go in between.
        const std::lock_guard lock(life->mutex);
        if (life->queue)
            life->queue->async(std::move(work));
    });
}

bool WorkQueue::isCurrent() const
{
    return t_currentQueue == this;
}

int WorkQueue::pendingCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_pending.size());
}

void WorkQueue::waitForIdle()
{
    if (m_mode == Mode::Manual) {
        runAll();
        return;
    }
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_pending.empty() && m_running == 0; });
}

} // namespace quillora

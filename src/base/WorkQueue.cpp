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
      m_mode(mode)
{
    if (m_mode == Mode::Threads) {
        m_pool = new QThreadPool();
        m_pool->setObjectName(m_label);
        m_pool->setMaxThreadCount(m_width);
        m_pool->setExpiryTimeout(30000);
    }
}

WorkQueue::~WorkQueue()
{
    if (m_pool) {
        {
            std::lock_guard lock(m_mutex);
            m_pending.clear();
        }
        m_pool->waitForDone();
        delete m_pool;
    }
}

void WorkQueue::async(std::function<void()> work)
{
    {
        std::lock_guard lock(m_mutex);
        m_pending.push_back(std::move(work));
    }
    if (m_mode == Mode::Threads)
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
    std::mutex doneMutex;
    std::condition_variable doneChanged;
    bool done = false;
    async([&] {
        work();
        {
            const std::lock_guard lock(doneMutex);
            done = true;
        }
        doneChanged.notify_all();
    });
    std::unique_lock lock(doneMutex);
    doneChanged.wait(lock, [&] { return done; });
}

void WorkQueue::asyncAfter(double seconds, std::function<void()> work)
{
    m_scheduler.postAfter(seconds, [this, work = std::move(work)]() mutable { async(std::move(work)); });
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

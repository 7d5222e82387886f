#pragma once

#include <QList>
#include <QMutex>
#include <QStringList>
#include <QtGlobal>

#include <utility>

namespace quillora::test {

/// Collects what one logging category writes while it lives, so that a test compares every line;
/// other categories' messages go on to the test's own handler. One at a time; any thread.
class CategoryLog {
public:
    explicit CategoryLog(const char* category)
    {
        const QMutexLocker locker(&s_mutex);
        s_category = category;
        s_messages.clear();
        s_previous = qInstallMessageHandler(&CategoryLog::handle);
    }
    ~CategoryLog()
    {
        qInstallMessageHandler(s_previous);
        const QMutexLocker locker(&s_mutex);
        s_category = nullptr;
    }
    CategoryLog(const CategoryLog&) = delete;
    CategoryLog& operator=(const CategoryLog&) = delete;

    /// The messages so far, each with its severity.
    QList<std::pair<QtMsgType, QString>> messages() const
    {
        const QMutexLocker locker(&s_mutex);
        return s_messages;
    }
    /// The messages' texts.
    QStringList lines() const
    {
        QStringList texts;
        for (const auto& [type, text] : messages())
            texts << text;
        return texts;
    }
    /// Forgets the messages so far.
    void clear()
    {
        const QMutexLocker locker(&s_mutex);
        s_messages.clear();
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        {
            const QMutexLocker locker(&s_mutex);
            if (s_category && qstrcmp(context.category, s_category) == 0) {
                s_messages.append({type, message});
                return;
            }
        }
        if (s_previous)
            s_previous(type, context, message);
    }

    static inline QMutex s_mutex;
    static inline const char* s_category = nullptr;
    static inline QList<std::pair<QtMsgType, QString>> s_messages;
    static inline QtMessageHandler s_previous = nullptr;
};

} // namespace quillora::test

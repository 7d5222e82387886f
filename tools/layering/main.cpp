// Checks that the folders under src/ include one another only downwards: a folder may include
// itself and the folders before it in the layer order, never one after it, and a top-only folder
// (the simulated desktop) is included by the top layer and itself alone.
// Usage: quillora-layering [--top-only FOLDER]... SOURCE_DIR LAYER...
// The layers come lowest first; the last one is the top. Prints each wrong-way include as
// "src/<file>:<line>: ..." and exits 1 when there is one, 2 on a usage error.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

namespace {

struct Options {
    QString sourceDir;
    QStringList layers;
    QStringList topOnly;
};

const QStringList kSourceFilters{QStringLiteral("*.h"),  QStringLiteral("*.hpp"), QStringLiteral("*.cpp"),
                                 QStringLiteral("*.cc"), QStringLiteral("*.cxx"), QStringLiteral("*.inl"),
                                 QStringLiteral("*.ipp")};

QString firstComponent(const QString& path)
{
    return path.section(u'/', 0, 0);
}

bool isInside(const QString& path, const QString& folder)
{
    return path.startsWith(folder + u'/');
}

class Checker {
public:
    explicit Checker(Options options)
        : m_options(std::move(options)),
          m_root(QFileInfo(m_options.sourceDir).absoluteFilePath())
    {
        for (QString& folder : m_options.topOnly)
            folder = QDir::cleanPath(folder);
    }

    // Returns the problems found, each as one line naming the file (and line) at fault.
    QStringList run()
    {
        const QString shown = m_root.dirName();
        QStringList problems;
        const QStringList folders = m_root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& folder : folders)
            if (!m_options.layers.contains(folder))
                problems << QStringLiteral("%1/%2: the folder is not in the layer order").arg(shown, folder);

        QStringList files;
        QDirIterator it(m_root.path(), kSourceFilters, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << m_root.relativeFilePath(it.next());
        files.sort();
        for (const QString& file : files)
            checkFile(file, shown, problems);
        return problems;
    }

    int fileCount() const { return m_fileCount; }
    int includeCount() const { return m_includeCount; }

private:
    void checkFile(const QString& file, const QString& shown, QStringList& problems)
    {
        const QString layer = firstComponent(file);
        const int layerIndex = m_options.layers.indexOf(layer);
        if (layerIndex < 0 || !file.contains(u'/'))
            return; // a folder outside the order is reported once, above
        QFile input(m_root.filePath(file));
        if (!input.open(QIODevice::ReadOnly)) {
            problems << QStringLiteral("%1/%2: cannot be read").arg(shown, file);
            return;
        }
        ++m_fileCount;
        static const QRegularExpression directive(QStringLiteral(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])"));
        const QString fileDir = QFileInfo(file).path();
        const bool isTop = layerIndex == m_options.layers.size() - 1;
        int lineNumber = 0;
        while (!input.atEnd()) {
            const QString line = QString::fromUtf8(input.readLine());
            ++lineNumber;
            const auto match = directive.match(line);
            if (!match.hasMatch())
                continue;
            const QString included = match.captured(2).trimmed();
            const QString target = resolve(fileDir, included, match.captured(1) == u'"');
            const QString targetLayer = firstComponent(target);
            const int targetIndex = m_options.layers.indexOf(targetLayer);
            if (targetIndex < 0 || !target.contains(u'/'))
                continue; // Qt, the standard library, generated files
            ++m_includeCount;
            const QString where =
                QStringLiteral("%1/%2:%3: includes \"%4\": ").arg(shown, file).arg(lineNumber).arg(included);
            if (targetIndex > layerIndex)
                problems << where + QStringLiteral("%1 comes before %2 and may not include it").arg(layer, targetLayer);
            for (const QString& folder : m_options.topOnly)
                if (isInside(target, folder) && !isInside(file, folder) && !isTop)
                    problems << where
                            + QStringLiteral("only %1 may include %2").arg(m_options.layers.constLast(), folder);
        }
    }

    // The path under the source folder that `included` names: next to the including file first
    // (as the compiler looks for quoted names), else from the source folder (the include path).
    QString resolve(const QString& fileDir, const QString& included, bool quoted) const
    {
        if (quoted) {
            const QString sibling = QDir::cleanPath(fileDir + u'/' + included);
            if (!sibling.startsWith(QLatin1String("../")) && QFileInfo::exists(m_root.filePath(sibling)))
                return sibling;
        }
        const QString fromRoot = QDir::cleanPath(included);
        return fromRoot.startsWith(QLatin1String("../")) ? QString() : fromRoot;
    }

    Options m_options;
    QDir m_root;
    int m_fileCount = 0;
    int m_includeCount = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    Options options;
    QStringList arguments = QCoreApplication::arguments().mid(1);
    while (arguments.size() >= 2 && arguments.first() == QLatin1String("--top-only")) {
        options.topOnly << arguments.at(1);
        arguments.remove(0, 2);
    }
    if (arguments.size() < 2 || arguments.first().startsWith(QLatin1String("--"))) {
        err << "usage: quillora-layering [--top-only FOLDER]... SOURCE_DIR LAYER...\n";
        return 2;
    }
    options.sourceDir = arguments.takeFirst();
    options.layers = arguments;
    if (!QFileInfo(options.sourceDir).isDir()) {
        err << "quillora-layering: no folder " << options.sourceDir << "\n";
        return 2;
    }

    Checker checker(options);
    const QStringList problems = checker.run();
    for (const QString& problem : problems)
        out << problem << "\n";
    out.flush();
    // A run that saw nothing would pass for the wrong reason.
    if (checker.fileCount() == 0) {
        err << "quillora-layering: no source file in the layers under " << options.sourceDir << "\n";
        return 2;
    }
    err << "quillora-layering: " << checker.fileCount() << " files, " << checker.includeCount()
        << " includes of the layers, " << problems.size() << " problems\n";
    return problems.isEmpty() ? 0 : 1;
}

// The build refuses what runs against the layers, each at its own step: a small tree in two layers
// (tests/layering/layered-tree), built with the framework's layer rules, this build's compiler and
// Ninja, is given one file more at a time. An upward include finds no file; a call into the higher layer
// without an include fails the lower layer's link check, though the one shared library would link;
// a header that leans on an include another header brought in fails on its own. A program built alone,
// as scripts/run builds one, fails on the layer checks too.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using Files = QMap<QString, QByteArray>;

// Long enough for a loaded machine, well inside the test's own limit.
constexpr int stepTimeoutMs = 45000;

struct Step
{
    bool ok = false;
    QString output;
};

Step run(const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(QEM_CMAKE_COMMAND), arguments);
    if (!process.waitForFinished(stepTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return {false, QStringLiteral("cmake %1: no end within %2 s").arg(arguments.join(' ')).arg(stepTimeoutMs / 1000)};
    }
    return {process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
            QString::fromLocal8Bit(process.readAll())};
}

bool copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + '/' + QDir(from).relativeFilePath(source);
        if (!QDir().mkpath(QFileInfo(target).path()) || !QFile::copy(source, target))
            return false;
    }
    return true;
}

// Files added to the tree for one case, taken away again however the case ends.
class AddedFiles
{
public:
    AddedFiles(const QString &root, const Files &files) : m_root(root)
    {
        for (auto it = files.begin(); it != files.end(); ++it) {
            QFile file(m_root + '/' + it.key());
            m_written = file.open(QIODevice::WriteOnly) && file.write(it.value()) == it.value().size();
            m_paths.append(file.fileName());
            if (!m_written)
                break;
        }
    }
    ~AddedFiles()
    {
        for (const QString &path : m_paths)
            QFile::remove(path);
    }
    bool written() const { return m_written; }

private:
    QString m_root;
    QStringList m_paths;
    bool m_written = true;
};

} // namespace

class tst_LayerBuild : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void buildHoldsTheLayers_data();
    void buildHoldsTheLayers();

private:
    QTemporaryDir m_dir;
    QString m_source;
    QString m_build;
};

void tst_LayerBuild::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_source = m_dir.filePath(QStringLiteral("source"));
    m_build = m_dir.filePath(QStringLiteral("build"));
    QVERIFY(copyTree(QStringLiteral(QEM_LAYERED_TREE), m_source));
    QVERIFY(QFile::rename(m_source + QStringLiteral("/project.cmake"), m_source + QStringLiteral("/CMakeLists.txt")));
    const Step configured = run({QStringLiteral("-S"), m_source, QStringLiteral("-B"), m_build,
                                 QStringLiteral("-G"), QStringLiteral("Ninja"),
                                 QStringLiteral("-DCMAKE_MAKE_PROGRAM=" QEM_CMAKE_MAKE_PROGRAM),
                                 QStringLiteral("-DCMAKE_CXX_COMPILER=" QEM_CXX_COMPILER),
                                 QStringLiteral("-DQEM_LAYERS_MODULE=" QEM_LAYERS_MODULE)});
    QVERIFY2(configured.ok, qPrintable(configured.output));
}

void tst_LayerBuild::buildHoldsTheLayers_data()
{
    QTest::addColumn<Files>("files");
    // What is built: everything when empty.
    QTest::addColumn<QString>("target");
    // Empty when the build succeeds, else texts the failure shows: the step that failed, and what.
    QTest::addColumn<QStringList>("failure");

    const Files upwardCall{{"tree/low/Up.cpp", "namespace high { int quadrupled(int value); }\n"
                                               "int up() { return high::quadrupled(1); }\n"}};
    QTest::newRow("the tree as it is") << Files() << QString() << QStringList();
    QTest::newRow("the program alone") << Files() << QStringLiteral("program") << QStringList();
    QTest::newRow("a downward call") << Files{{"tree/high/Down.cpp", "#include <tree/low/Low.h>\n"
                                                                     "int down() { return low::doubled(3); }\n"}}
                                     << QString() << QStringList();
    QTest::newRow("an upward include") << Files{{"tree/low/Up.cpp", "#include <tree/high/High.h>\n"
                                                                    "int up() { return high::quadrupled(1); }\n"}}
                                       << QString() << QStringList{"Up.cpp.o", "tree/high/High.h"};
    QTest::newRow("an upward call without an include")
        << upwardCall << QString() << QStringList{"libtree-low-link.so", "high::quadrupled(int)"};
    // The one shared library and the program link: only the layer check refuses it.
    QTest::newRow("an upward call without an include, the program alone")
        << upwardCall << QStringLiteral("program") << QStringList{"libtree-low-link.so", "high::quadrupled(int)"};
    // Rows.cpp compiles, because Maps.h brings <map> in before Rows.h needs it.
    QTest::newRow("a header that leans on another's include")
        << Files{{"tree/high/Maps.h", "#pragma once\n#include <map>\n"},
                 {"tree/high/Rows.h", "#pragma once\nstruct Rows { std::map<int, int> byKey; };\n"},
                 {"tree/high/Rows.cpp", "#include \"Maps.h\"\n#include \"Rows.h\"\n"
                                        "int rows(const Rows &rows) { return int(rows.byKey.size()); }\n"}}
        << QString() << QStringList{"tree-high-headers", "Rows.h"};
}

void tst_LayerBuild::buildHoldsTheLayers()
{
    QFETCH(Files, files);
    QFETCH(QString, target);
    QFETCH(QStringList, failure);

    const AddedFiles added(m_source, files);
    QVERIFY(added.written());
    QStringList arguments{QStringLiteral("--build"), m_build};
    if (!target.isEmpty())
        arguments << QStringLiteral("--target") << target;
    const Step built = run(arguments);
    if (failure.isEmpty()) {
        QVERIFY2(built.ok, qPrintable(built.output));
        return;
    }
    QVERIFY2(!built.ok, qPrintable(built.output));
    // The failed step is named on a line of its own, what it refused below it.
    const int failed = built.output.indexOf(QLatin1String("FAILED: "));
    QVERIFY2(failed >= 0, qPrintable(built.output));
    const QString step = built.output.mid(failed).section('\n', 0, 0);
    QVERIFY2(step.contains(failure.first()), qPrintable(built.output));
    QVERIFY2(built.output.mid(failed).contains(failure.last()), qPrintable(built.output));
}

QTEST_GUILESS_MAIN(tst_LayerBuild)
#include "tst_LayerBuild.moc"

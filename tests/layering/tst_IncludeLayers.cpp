// The include direction of the source tree: a framework folder includes only the folders below it
// (the order is QEM_DAQ_LAYERS in libs/CMakeLists.txt), the shared records include no framework or
// program file, the framework no program file, and no program another program's files.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Both roots are relative to the source tree and have no trailing slash. The checks append one, so
// a sibling folder whose name merely begins the same does not match.
const QString frameworkRoot = QStringLiteral("libs/qem-daq/qem-daq");
const QString recordsRoot = QStringLiteral("libs/lib-common/lib-common");
// Top-level folders that hold no program.
const QStringList notPrograms = {QStringLiteral("libs"), QStringLiteral("tests"), QStringLiteral("bench"),
                                 QStringLiteral("scripts"), QStringLiteral("docs")};

// Filled by position in braces below, so the order of the members matters.
struct Include
{
    QString path;
    bool quoted = false;
    int line = 0;
    // Named through a macro this check cannot read (defined elsewhere, or not as a header name).
    bool unreadableMacro = false;
};

// Every C++ file and form of the tree: headers and inline parts by any of their usual endings.
const QStringList sourcePatterns = {QStringLiteral("*.h"),   QStringLiteral("*.hh"),  QStringLiteral("*.hpp"),
                                    QStringLiteral("*.hxx"), QStringLiteral("*.inl"), QStringLiteral("*.ipp"),
                                    QStringLiteral("*.tpp"), QStringLiteral("*.cpp"), QStringLiteral("*.cc"),
                                    QStringLiteral("*.cxx"), QStringLiteral("*.ui")};

// The headers a form makes its generated header include: custom widgets' and its own includes.
QList<Include> includesOfForm(const QString &text)
{
    // The word boundary keeps the enclosing includes element from matching, and the back-reference
    // ties the closing tag to the opening one. Blanks around the name stay outside the capture.
    static const QRegularExpression element(QStringLiteral(R"(<(header|include)\b([^>]*)>\s*([^<\s][^<]*?)\s*</\1>)"));
    QList<Include> includes;
    auto it = element.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        // Only a location naming "global" counts as angle brackets; "local" or no location at all
        // counts as quoted.
        const bool global = match.captured(2).contains(QLatin1String("global"));
        // Line number: the newlines before the element plus one.
        includes.append({match.captured(3), !global, int(text.left(match.capturedStart()).count('\n')) + 1});
    }
    return includes;
}

// The includes of a C++ file, those through a macro defined in the same file included
// (`#define H <qem-daq/app/DaqGuiApp.h>` / `#include H`).
QList<Include> includesOfSource(const QString &text)
{
    // Group 1 is the opening bracket or quote and group 2 the name; group 3 is set instead when a
    // macro stands in their place.
    static const QRegularExpression includeLine(QStringLiteral(R"(^\s*#\s*include\s*(?:([<"])([^>"]+)[>"]|([A-Za-z_]\w*)))"));
    static const QRegularExpression defineLine(QStringLiteral(R"(^\s*#\s*define\s+([A-Za-z_]\w*)\s+([<"])([^>"]+)[>"])"));
    QList<Include> includes;
    // Filled line by line, so a macro is known only below its definition and a later definition
    // replaces an earlier one.
    QHash<QString, Include> macros;
    const QStringList lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        const auto define = defineLine.match(line);
        if (define.hasMatch())
            macros.insert(define.captured(1), {define.captured(3), define.captured(2) == QLatin1String("\""), 0});
        const auto match = includeLine.match(line);
        if (!match.hasMatch())
            continue;
        if (match.capturedLength(3) > 0) {
            // An unknown macro gives an entry that carries the macro's own name as path and is
            // marked unreadable; checkFile() reports it without looking for a file.
            Include include = macros.value(match.captured(3), {match.captured(3), false, 0, true});
            // The line reported is that of the include, not of the definition.
            include.line = i + 1;
            includes.append(include);
        } else {
            includes.append({match.captured(2), match.captured(1) == QLatin1String("\""), i + 1});
        }
    }
    return includes;
}

// The ending decides which reader is used; a file that cannot be opened gives an empty list.
QList<Include> includesOf(const QString &file)
{
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    const QString text = QString::fromUtf8(source.readAll());
    return file.endsWith(QLatin1String(".ui")) ? includesOfForm(text) : includesOfSource(text);
}

// Holds one tree and the layer order it is checked against. The constructor finds the programs
// once; violations() then walks the files and checkFile() judges each include by where resolve()
// finds it. Paths are handled relative to the root, which lets plain prefix tests tell the areas
// apart.
class SourceTree
{
public:
    SourceTree(const QString &root, const QStringList &layers) : m_root(QDir(root)), m_layers(layers)
    {
        // A program is a top-level folder with a CMakeLists.txt that is not in notPrograms.
        for (const QFileInfo &entry : m_root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (!notPrograms.contains(entry.fileName()) && QFileInfo::exists(entry.filePath() + "/CMakeLists.txt"))
                m_programs.append(entry.fileName());
        }
    }

    QStringList violations() const
    {
        QStringList found;
        // Only libs and the program folders are walked, so files under tests or scripts are not
        // checked.
        for (const QString &top : QStringList{QStringLiteral("libs")} + m_programs) {
            QDirIterator it(m_root.filePath(top), sourcePatterns, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                checkFile(m_root.relativeFilePath(it.next()), &found);
        }
        // Directory iteration promises no order; sorting makes the report repeatable.
        found.sort();
        return found;
    }

private:
    // The program folder a repository path lies in; "kivra-common" is a library of "kivra".
    QString programOf(const QString &path) const
    {
        // "one/gui/W.cpp" gives "one". A path under libs gives an empty string, since libs is
        // never listed as a program.
        const QString top = path.section('/', 0, 0);
        return m_programs.contains(top) ? top : QString();
    }

    static QString owningProgram(const QString &folder)
    {
        // 7 is the length of "-common"; a name without that ending is returned as it is.
        return folder.endsWith(QLatin1String("-common")) ? folder.chopped(7) : folder;
    }

    // The program folders a file of `folder` may include from.
    QStringList reachable(const QString &folder) const
    {
        // One-way: "two" reaches "two" and "two-common", while "two-common" reaches only itself.
        QStringList folders{folder};
        const QString library = folder + QStringLiteral("-common");
        if (m_programs.contains(library))
            folders.append(library);
        return folders;
    }

    // Index into the layers of a path inside the framework, -1 for a folder outside the order.
    int layerOf(const QString &pathInFramework) const
    {
        // The longest matching layer wins: "high/lower/C.h" matches both "high" and "high/lower"
        // and gets the latter's index. The slash in the comparison keeps "low" from matching
        // "lower/".
        int best = -1;
        int bestLength = -1;
        for (int i = 0; i < m_layers.size(); ++i) {
            const QString &layer = m_layers.at(i);
            if (pathInFramework.startsWith(layer + '/') && layer.size() > bestLength) {
                best = i;
                bestLength = layer.size();
            }
        }
        return best;
    }

    bool exists(const QString &path) const { return QFileInfo(m_root.filePath(path)).isFile(); }

    // The repository path an include names, searched the way the build finds it; empty when it
    // names nothing of this tree (Qt, the system). A form's generated header stands for the form,
    // which lies beside the file that includes it.
    QString resolve(const QString &file, const Include &include, const QString &program) const
    {
        const QString folder = QFileInfo(file).path();
        static const QRegularExpression formHeader(QStringLiteral(R"(^ui_(\w+)\.h$)"));
        const auto form = formHeader.match(include.path);
        // A quoted form header is looked for only beside the including file. If the form is not
        // there, the search ends and the include is reported as naming no file.
        if (include.quoted && form.hasMatch()) {
            const QString beside = QDir::cleanPath(folder + '/' + form.captured(1) + QStringLiteral(".ui"));
            return exists(beside) ? beside : QString();
        }
        if (include.quoted) {
            // cleanPath() folds the dots: "libs/qem-daq/qem-daq/low/../high/B.h" becomes
            // "libs/qem-daq/qem-daq/high/B.h". Otherwise the prefix tests in checkFile() would see
            // the layer "low".
            const QString beside = QDir::cleanPath(folder + '/' + include.path);
            if (exists(beside))
                return beside;
        }
        // Tried for quoted names too, once nothing lies beside the file: "qem-daq/low/A.h" is
        // found as "libs/qem-daq/qem-daq/low/A.h".
        const QStringList prefixes{QStringLiteral("libs/qem-daq/"), QStringLiteral("libs/lib-common/")};
        for (const QString &prefix : prefixes) {
            if (exists(prefix + include.path))
                return prefix + include.path;
        }
        // A program's own folders first, then every other program (whose include folders it may see).
        QStringList folders;
        // For "two-common" this lists "two-common" and then "two", so a library's include of its
        // program is found and can be reported. A folder listed twice does no harm.
        if (!program.isEmpty())
            folders = QStringList{program} + reachable(owningProgram(program));
        // The remaining programs are searched so that a forbidden include resolves to its owner
        // and is named as such. For a framework file, whose program is empty, these are all the
        // folders searched.
        for (const QString &other : m_programs) {
            if (!folders.contains(other))
                folders.append(other);
        }
        for (const QString &folder : folders) {
            if (exists(folder + '/' + include.path))
                return folder + '/' + include.path;
        }
        return QString();
    }

    // Why an include that names no file of the tree is a fault, empty when it names Qt or the system:
    // a quoted name, or one in the framework's or the records' folders, must be found here, and a
    // macro this check cannot read hides what it names.
    static QString unresolvedFault(const Include &include)
    {
        if (include.unreadableMacro)
            return QStringLiteral(" (an include through a macro not defined in this file as a header name)");
        // The build makes these files, so their absence from the tree is no fault.
        static const QRegularExpression generated(QStringLiteral(R"(^(\w+\.moc|moc_\w+\.cpp)$)"));
        if (include.quoted && !generated.match(include.path).hasMatch())
            return QStringLiteral(" (names no file of the tree)");
        // Reached by angle-bracket names and the generated ones; names outside these two folders
        // are taken for Qt or the system.
        if (include.path.startsWith(QLatin1String("qem-daq/")) || include.path.startsWith(QLatin1String("lib-common/")))
            return QStringLiteral(" (names no file of the tree)");
        return QString();
    }

    // Adds at most one fault per include, choosing the rule by the area the including file lies
    // in: records, framework or program.
    void checkFile(const QString &file, QStringList *found) const
    {
        const QString program = programOf(file);
        const bool inFramework = file.startsWith(frameworkRoot + '/');
        const bool inRecords = file.startsWith(recordsRoot + '/');
        // The extra 1 skips the slash after the root, leaving a path such as "low/A.cpp".
        const int ownLayer = inFramework ? layerOf(file.mid(frameworkRoot.size() + 1)) : -1;
        // Without a layer of its own a file cannot be compared with others, so it gets this one
        // fault and its includes are not read.
        if (inFramework && ownLayer < 0) {
            found->append(QStringLiteral("%1: folder not in the layer order").arg(file));
            return;
        }
        for (const Include &include : includesOf(m_root.filePath(file))) {
            const QString target = include.unreadableMacro ? QString() : resolve(file, include, program);
            // The text starts with the file's path; faultsAreFound() relies on that.
            const QString where = QStringLiteral("%1:%2 includes %3").arg(file).arg(include.line).arg(include.path);
            if (target.isEmpty()) {
                const QString fault = unresolvedFault(include);
                if (!fault.isEmpty())
                    found->append(where + fault);
                continue;
            }
            const QString targetProgram = programOf(target);
            if (inRecords) {
                if (!target.startsWith(recordsRoot + '/'))
                    found->append(where + QStringLiteral(" (the shared records include only themselves)"));
            } else if (inFramework) {
                if (!targetProgram.isEmpty()) {
                    found->append(where + QStringLiteral(" (the framework includes no program)"));
                } else if (target.startsWith(frameworkRoot + '/')) {
                    const int targetLayer = layerOf(target.mid(frameworkRoot.size() + 1));
                    // Equal layers are allowed, as are files of one folder. A target outside the
                    // order has -1 and passes here; that folder is reported when its own file is
                    // checked.
                    if (targetLayer > ownLayer)
                        found->append(where + QStringLiteral(" (%1 lies above %2)")
                                                 .arg(m_layers.value(targetLayer), m_layers.at(ownLayer)));
                }
            } else if (!program.isEmpty() && !targetProgram.isEmpty()) {
                // A library including its own program is let past this test by the owner
                // comparison and caught by the next one, which gives the more exact message. A
                // target in libs has no program and never gets here.
                if (!reachable(program).contains(targetProgram) && owningProgram(program) != targetProgram)
                    found->append(where + QStringLiteral(" (another program)"));
                else if (targetProgram != program && program.endsWith(QLatin1String("-common")))
                    found->append(where + QStringLiteral(" (%1 lies above %2)").arg(targetProgram, program));
            }
        }
    }

    QDir m_root;
    // Bottom first: a higher index may include a lower one.
    QStringList m_layers;
    QStringList m_programs;
};

// The layer order, bottom first, as the build was designed with it. A list reordered in
// libs/CMakeLists.txt would let a folder include one it lies below today; a change of order is a
// change of design, made here and there at once.
const QStringList pinnedLayers = {"options",    "fsm",        "config",      "device",      "rc",         "discovery",
                                  "sim",        "publish",    "core",        "gui/common",  "gui/plots",  "gui/models",
                                  "gui/blocks", "gui/dialogs", "gui/windows", "router",     "app"};

QStringList configuredLayers()
{
    return QString::fromUtf8(QEM_DAQ_LAYERS).split(' ', Qt::SkipEmptyParts);
}

// A failed QVERIFY here leaves only this helper, not the calling test. The file is closed on
// return, so the scan that follows reads the whole text.
void writeFile(const QString &path, const QByteArray &text)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

} // namespace

class tst_IncludeLayers : public QObject
{
    Q_OBJECT

private slots:
    void layerOrderIsPinned();
    void sourceTreeKeepsTheLayers();
    void faultsAreFound_data();
    void faultsAreFound();
};

void tst_IncludeLayers::layerOrderIsPinned()
{
    // Any insertion, removal or swap in the configured list fails here until pinnedLayers is
    // changed too.
    QCOMPARE(configuredLayers(), pinnedLayers);
}

void tst_IncludeLayers::sourceTreeKeepsTheLayers()
{
    const QStringList layers = configuredLayers();
    // Stops on an empty or garbled list, under which every framework file would be reported as
    // outside the order.
    QVERIFY(layers.contains("options") && layers.contains("app"));
    const QStringList violations = SourceTree(QStringLiteral(QEM_SOURCE_DIR), layers).violations();
    // Each fault gets a line of its own, since the failure message below gives only their number.
    for (const QString &violation : violations)
        qWarning().noquote() << violation;
    QVERIFY2(violations.isEmpty(), qPrintable(QStringLiteral("%1 include(s) against the layers").arg(violations.size())));
}

// A small tree: framework folders low (below) and high, records, and programs "one", "two", "two-common".
void tst_IncludeLayers::faultsAreFound_data()
{
    // Each row adds one file to the small tree. "violates" means exactly one fault, so a row must
    // not cause two.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("violates");

    const QByteArray none;
    QTest::newRow("framework downward") << "libs/qem-daq/qem-daq/high/B.cpp" << QByteArray("#include <qem-daq/low/A.h>\n") << false;
    QTest::newRow("framework upward") << "libs/qem-daq/qem-daq/low/A.cpp" << QByteArray("#include <qem-daq/high/B.h>\n") << true;
    QTest::newRow("framework upward, quoted") << "libs/qem-daq/qem-daq/low/A.cpp" << QByteArray("#include \"../high/B.h\"\n") << true;
    // "high/lower" and "high/upper" are layers 2 and 3, so the inner folders are compared, not the
    // common "high".
    QTest::newRow("sub-folder upward") << "libs/qem-daq/qem-daq/high/lower/C.cpp" << QByteArray("#include <qem-daq/high/upper/D.h>\n") << true;
    QTest::newRow("sub-folder downward") << "libs/qem-daq/qem-daq/high/upper/D.cpp" << QByteArray("#include <qem-daq/high/lower/C.h>\n") << false;
    // The text is empty: the folder alone is the fault.
    QTest::newRow("folder outside the order") << "libs/qem-daq/qem-daq/loose/E.cpp" << none << true;
    QTest::newRow("framework includes a program") << "libs/qem-daq/qem-daq/high/B.cpp" << QByteArray("#include \"OneCore.h\"\n") << true;
    QTest::newRow("records include the framework") << "libs/lib-common/lib-common/R.cpp" << QByteArray("#include <qem-daq/low/A.h>\n") << true;
    QTest::newRow("records include records") << "libs/lib-common/lib-common/R.cpp" << QByteArray("#include \"R.h\"\n#include <lib-common/R.h>\n") << false;
    QTest::newRow("program includes its own and the framework") << "one/gui/W.cpp" << QByteArray("#include \"OneCore.h\"\n#include <qem-daq/high/B.h>\n") << false;
    QTest::newRow("program includes another") << "one/gui/W.cpp" << QByteArray("#include \"TwoCore.h\"\n") << true;
    QTest::newRow("program includes another by path") << "one/W.cpp" << QByteArray("#include \"../two/TwoCore.h\"\n") << true;
    // Not beside the file and not in "two", so the search goes on and finds it in "two-common".
    QTest::newRow("program includes its library") << "two/W.cpp" << QByteArray("#include \"TwoBoard.h\"\n") << false;
    QTest::newRow("library includes its program") << "two-common/TwoBoard.cpp" << QByteArray("#include \"TwoCore.h\"\n") << true;
    QTest::newRow("upward through a macro") << "libs/qem-daq/qem-daq/low/A.cpp" << QByteArray("#define H <qem-daq/high/B.h>\n#include H\n") << true;
    QTest::newRow("quoted upward through a macro") << "libs/qem-daq/qem-daq/low/A.cpp" << QByteArray("#  define H \"../high/B.h\"\n#include H\n") << true;
    QTest::newRow("downward through a macro") << "libs/qem-daq/qem-daq/high/B.cpp" << QByteArray("#define H <qem-daq/low/A.h>\n#include H\n") << false;
    // The file does not define the macro, so what it names cannot be checked and that itself is
    // the fault.
    QTest::newRow("macro defined elsewhere") << "libs/qem-daq/qem-daq/low/A.cpp" << QByteArray("#include QEM_SOMETHING_H\n") << true;
    QTest::newRow("inline part upward") << "libs/qem-daq/qem-daq/low/A.inl" << QByteArray("#include <qem-daq/high/B.h>\n") << true;
    QTest::newRow("hpp header upward") << "libs/qem-daq/qem-daq/low/A.hpp" << QByteArray("#include \"qem-daq/high/B.h\"\n") << true;
    QTest::newRow("form's widget upward") << "libs/qem-daq/qem-daq/low/F.ui" << QByteArray("<ui><customwidgets><customwidget><class>B</class>\n<header location=\"global\">qem-daq/high/B.h</header></customwidget></customwidgets></ui>\n") << true;
    QTest::newRow("form's include upward") << "libs/qem-daq/qem-daq/low/F.ui" << QByteArray("<ui><includes><include location=\"local\">qem-daq/high/B.h</include></includes></ui>\n") << true;
    QTest::newRow("form's widget of another program") << "one/gui/F.ui" << QByteArray("<ui><header>TwoCore.h</header></ui>\n") << true;
    QTest::newRow("form's widget downward") << "libs/qem-daq/qem-daq/high/F.ui" << QByteArray("<ui><header location=\"global\">qem-daq/low/A.h</header></ui>\n") << false;
    QTest::newRow("unresolved quoted include") << "libs/qem-daq/qem-daq/low/A.cpp" << QByteArray("#include \"Missing.h\"\n") << true;
    QTest::newRow("unresolved framework include") << "libs/qem-daq/qem-daq/low/A.cpp" << QByteArray("#include <qem-daq/none/Missing.h>\n") << true;
    QTest::newRow("unresolved include in a program") << "one/W.cpp" << QByteArray("#include \"gui/Missing.h\"\n") << true;
    // The small tree holds one/gui/W.ui but no one/W.ui; this row and the next differ only in the
    // folder of the including file.
    QTest::newRow("form header with its form") << "one/gui/W.cpp" << QByteArray("#include \"ui_W.h\"\n") << false;
    QTest::newRow("form header without its form") << "one/W.cpp" << QByteArray("#include \"ui_W.h\"\n") << true;
    QTest::newRow("generated headers") << "libs/qem-daq/qem-daq/low/A.cpp" << QByteArray("#include \"A.moc\"\n#include \"moc_A.cpp\"\n") << false;
    QTest::newRow("system and Qt headers") << "libs/qem-daq/qem-daq/low/A.cpp" << QByteArray("#include <QObject>\n#include <map>\n") << false;
}

void tst_IncludeLayers::faultsAreFound()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, text);
    QFETCH(bool, violates);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    // These files are empty, so they cause no fault themselves and serve only as targets to be
    // found.
    for (const char *path : {"libs/qem-daq/qem-daq/low/A.h", "libs/qem-daq/qem-daq/high/B.h",
                                "libs/qem-daq/qem-daq/high/lower/C.h", "libs/qem-daq/qem-daq/high/upper/D.h",
                                "libs/lib-common/lib-common/R.h", "one/OneCore.h", "one/gui/W.ui", "two/TwoCore.h",
                                "two-common/TwoBoard.h"})
        writeFile(root.filePath(QString::fromLatin1(path)), QByteArray());
    // The build file is what makes each of these folders a program for SourceTree.
    for (const char *program : {"one", "two", "two-common"})
        writeFile(root.filePath(QString::fromLatin1(program) + "/CMakeLists.txt"), QByteArray());
    writeFile(root.filePath(file), text);

    // Indices 0 to 3. Files directly in "high" are layer 1, below both of its sub-folders.
    const QStringList layers{"low", "high", "high/lower", "high/upper"};
    const QStringList violations = SourceTree(root.path(), layers).violations();
    // Two faults in a row that expects none would pass this comparison, because 2 == 1 is false
    // too; the next check catches them.
    QCOMPARE(violations.size() == 1, violates);
    QVERIFY2(violations.size() <= 1, qPrintable(violations.join('\n')));
    // The fault must be laid on the file the row added, not on one of the fixed files.
    if (violates)
        QVERIFY2(violations.first().startsWith(file), qPrintable(violations.first()));
}

// The test reads and writes only files, so no window system is needed.
QTEST_GUILESS_MAIN(tst_IncludeLayers)
#include "tst_IncludeLayers.moc"

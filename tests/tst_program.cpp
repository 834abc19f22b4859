// The built program as a user meets it before its window: the command line
// answered without a display, and on Windows what Explorer shows of
// lumiplex.exe (its version information and its icon).

#include <QProcess>
#include <QTest>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

class ProgramTest : public QObject
{
    Q_OBJECT

private slots:
    // Over ssh or in CI, with no display, --help and --version still answer.
    void answersWithoutADisplay_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("out");
        QTest::newRow("--help") << "--help" << "Usage: lumiplex [options] [FILE]\n";
        QTest::newRow("-h") << "-h" << "Usage: lumiplex [options] [FILE]\n";
        QTest::newRow("--version") << "--version" << "lumiplex " LUMIPLEX_VERSION "\n";
        QTest::newRow("-v") << "-v" << "lumiplex " LUMIPLEX_VERSION "\n";
    }
    void answersWithoutADisplay()
    {
        QFETCH(QString, argument);
        QFETCH(QString, out);
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(LUMIPLEX_PROGRAM), {argument});
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        const QString said = QString::fromLocal8Bit(program.readAllStandardOutput()).replace(QStringLiteral("\r\n"),
                                                                                            QStringLiteral("\n"));
        QVERIFY2(said.startsWith(out), qPrintable(said));
        QCOMPARE(program.readAllStandardError(), QByteArray());
    }

#ifdef _WIN32
    // What Explorer's Details tab shows: name, version, the licence.
    void versionInformation()
    {
        const std::wstring exe = QStringLiteral(LUMIPLEX_PROGRAM).toStdWString();
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(exe.c_str(), &ignored);
        QVERIFY(size > 0);
        QByteArray block(int(size), '\0');
        QVERIFY(GetFileVersionInfoW(exe.c_str(), 0, size, block.data()));
        auto value = [&block](const wchar_t *name) {
            const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
            wchar_t *text = nullptr;
            UINT length = 0;
            if (!VerQueryValueW(block.constData(), path.c_str(), reinterpret_cast<void **>(&text), &length) || !text)
                return QString();
            return QString::fromWCharArray(text);
        };
        QCOMPARE(value(L"ProductName"), QStringLiteral("Lumiplex"));
        QCOMPARE(value(L"ProductVersion"), QStringLiteral(LUMIPLEX_VERSION));
        QCOMPARE(value(L"OriginalFilename"), QStringLiteral("lumiplex.exe"));
        const QString copyright = value(L"LegalCopyright");
        QVERIFY2(copyright.contains(QStringLiteral("GPL-3.0-or-later")), qPrintable(copyright));
    }

    // The icon lumiplex.exe shows has a picture for each size Windows asks for.
    void icon()
    {
        const std::wstring exe = QStringLiteral(LUMIPLEX_PROGRAM).toStdWString();
        const HMODULE module = LoadLibraryExW(exe.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        QVERIFY(module);
        QList<int> sizes;
        EnumResourceNamesW(
            module, MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */,
            [](HMODULE m, LPCWSTR type, LPWSTR name, LONG_PTR sizesOut) -> BOOL {
                const HRSRC found = FindResourceW(m, name, type);
                const auto *group = static_cast<const BYTE *>(LockResource(LoadResource(m, found)));
                if (!group)
                    return TRUE;
                // GRPICONDIR: 6 bytes, then 14-byte entries starting with the width.
                const int count = group[4] | group[5] << 8;
                for (int i = 0; i < count; ++i)
                    reinterpret_cast<QList<int> *>(sizesOut)->append(group[6 + 14 * i] ? group[6 + 14 * i] : 256);
                return FALSE;   // the first icon is the program's
            },
            reinterpret_cast<LONG_PTR>(&sizes));
        FreeLibrary(module);
        for (int size : {16, 24, 32, 48, 256})
            QVERIFY2(sizes.contains(size), qPrintable(QStringLiteral("no %1 px in %2").arg(size).arg(sizes.size())));
    }
#endif
};

QTEST_GUILESS_MAIN(ProgramTest)
#include "tst_program.moc"

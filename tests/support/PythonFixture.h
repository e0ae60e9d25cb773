#pragma once

// Runs a Python snippet with /usr/bin/python3 and the test fixtures (tests/python) importable, for tests
// and benchmarks that build spoken datasets with them. Header-only; needs SONAVEX_SOURCE_DIR.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The snippet's standard output, trimmed; a null string when it failed or did not finish in time.
inline QString runPythonFixture(const QString &script, const QStringList &arguments, int timeoutMs = 180000)
{
    QProcess python;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PYTHONPATH"), QStringLiteral(SONAVEX_SOURCE_DIR) + QStringLiteral("/tests/python"));
    python.setProcessEnvironment(env);
    python.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + arguments);
    if (!python.waitForFinished(timeoutMs) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
        return QString();
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed();
}

// The three-command spoken project of the fixtures under `root`; its project file path.
inline QString threeCommandProject(const QString &root)
{
    return runPythonFixture(QStringLiteral("import sonavex_fixtures as fx, sys\n"
                                           "print(fx.three_command_dataset(sys.argv[1]).project_path)"),
                            {root});
}

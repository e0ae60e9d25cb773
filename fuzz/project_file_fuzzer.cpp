// Any byte string as a project file: parsed as JSON and validated. Validation must answer with a message
// or accept; an accepted project must survive a write and a read unchanged.
#include "common/Json.h"
#include "project/ProjectFile.h"

#include <QTemporaryDir>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QJsonObject project;
    if (!parseJsonObject(QByteArray(reinterpret_cast<const char *>(data), int(size)), &project))
        return 0;
    if (!validateProject(project).isEmpty())
        return 0;
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fuzz.snx.json"));
    QString error;
    if (!writeProjectFile(path, project, &error))
        std::abort();
    const ProjectFileRead read = readProjectFile(path);
    if (!read.ok() || read.project != project)
        std::abort();
    return 0;
}

#include "training/TrainingScripts.h"

#include <QFile>

// The scripts live in a static library: its resources are registered before the first read.
// (Q_INIT_RESOURCE must be used outside any namespace.)
static void registerScriptResources()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(scripts);
        return true;
    }();
    Q_UNUSED(registered);
}

namespace {

QByteArray resource(const char *name)
{
    registerScriptResources();
    QFile file(QStringLiteral(":/training/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

QString probeScript()
{
    return QString::fromUtf8(resource("env_probe.py"));
}

QString cnnTrainerScript()
{
    return QString::fromUtf8(resource("cnn_trainer.py"));
}

QByteArray autoTrainerScript()
{
    return resource("auto_trainer.py");
}

#include "models/BuiltinModel.h"

#include <QFile>

// The resource of a static library is registered by hand, from the global namespace.
static void initBuiltinModelResources()
{
    Q_INIT_RESOURCE(builtin_model);
}

namespace {

QByteArray resource(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

namespace builtinmodel {

PackageBytes package()
{
    initBuiltinModelResources();
    return {resource(QStringLiteral(":/models/builtin/kova_clip_model.bin")),
            resource(QStringLiteral(":/models/builtin/model.json"))};
}

} // namespace builtinmodel

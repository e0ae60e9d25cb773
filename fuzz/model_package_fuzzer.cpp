// A model package as two files: the first two bytes give the length of model.json, the rest after it is
// the clip-model binary. With an odd length byte the metadata's weights_sha256 is set to the binary's
// real digest first, so that the checks behind the checksum are reached too. Every refusal must be an
// exception; an accepted package must give VCM bytes that the engine reads back with the same classes.
#include "engine/snx.h"
#include "models/ModelFiles.h"
#include "models/PackageConversion.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t jsonLength = std::min<size_t>(size - 2, data[0] | (data[1] << 8));
    QByteArray metadata(reinterpret_cast<const char *>(data + 2), int(jsonLength));
    const QByteArray clipModel(reinterpret_cast<const char *>(data + 2 + jsonLength), int(size - 2 - jsonLength));
    if (data[0] & 1) {
        QJsonObject object = QJsonDocument::fromJson(metadata).object();
        object.insert(QStringLiteral("weights_sha256"), modelfiles::sha256Hex(clipModel));
        metadata = QJsonDocument(object).toJson(QJsonDocument::Compact);
    }
    try {
        const PackageConversion package = convertPackage(clipModel, metadata);
        const snx::VcmModel vcm = snx::parseVcm(package.vcm);
        if (int(vcm.classes.size()) != package.clipModel.classCount || vcm.clipModel != clipModel.toStdString())
            std::abort();
    } catch (const std::runtime_error &) {
    }
    return 0;
}

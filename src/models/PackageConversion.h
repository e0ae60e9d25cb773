#pragma once

#include "engine/snx.h"

#include <QByteArray>
#include <QJsonObject>

#include <string>

// A trained model package (model.json + clip-model binary) checked and converted to VCM bytes.
struct PackageConversion {
    QJsonObject metadata;
    snx::ClipModel clipModel;
    std::string vcm;
};

// Checks, in this order: the metadata and the weights SHA-256 ("Invalid model metadata or SHA256"), the
// class records ("Invalid class records"), the clip model itself (engine messages) and its class count
// ("Class count mismatch"); then builds the VCM bytes. Throws std::runtime_error with the first failing
// check's message.
PackageConversion convertPackage(const QByteArray &clipModel, const QByteArray &metadataBytes);

/*
 * Installs a model package in the recognizer and builds the state the window holds for it.
 */
#include "models/ModelLoading.h"

#include "models/PackageConversion.h"

LoadedModel installModel(snx::Recognizer &recognizer, const QByteArray &clipModel, const QByteArray &metadataBytes,
                         const QString &sourceLabel)
{
    PackageConversion package = convertPackage(clipModel, metadataBytes);
    // The recognizer is loaded before any state is built, so if conversion or loadVcm throws, no
    // LoadedModel is returned.
    recognizer.loadVcm(package.vcm);

    LoadedModel model;
    model.clipModel = clipModel;
    model.metadataBytes = metadataBytes;
    model.metadata = package.metadata;
    model.weights = std::move(package.clipModel.weights);
    model.classCount = package.clipModel.classCount;
    model.filter = package.clipModel.filter;
    model.sourceLabel = sourceLabel;
    return model;
}

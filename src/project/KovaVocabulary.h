#pragma once

#include "project/Vocabulary.h"

// The KOVA demo vocabulary: the class records of the supplied demo model, in its output order.
QVector<ClassRecord> kovaDemoClassRecords();

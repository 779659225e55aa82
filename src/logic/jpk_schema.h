#pragma once
// Which official JPK schema a file claims (by its root element's namespace),
// and the check against it.
#include "ksef/fa3_validator.h"

namespace tarvalo {

struct JpkValidation {
    QString form;  // "JPK_V7M (3)", "JPK_V7K (3)", "JPK_FA (4)"; empty when the file is none of them
    ksef::XmlValidationResult result;
};

JpkValidation validate_jpk(const QByteArray &xml);

}  // namespace tarvalo

#pragma once
// The named-value records the contractor and product forms work on, and how
// they map onto the stored records. Free texts are cleaned on the way in.
#include "database/models.h"

#include <QStringList>
#include <QVariantMap>

namespace tarvalo {

// Keys of the contractor form's result record.
const QStringList &contractor_data_keys();
// Every key of the result record, plus "id".
QVariantMap contractor_to_data(const Contractor &c);
// Sets the fields named by the keys present in `data`.
void apply_contractor_data(Contractor &c, const QVariantMap &data);

// Keys of the product form's result record.
const QStringList &product_data_keys();
void apply_product_data(Product &p, const QVariantMap &data);

}  // namespace tarvalo

#pragma once
// Fiscal year and consumption-tax routines shared by the data operations.

#include "platform/db/value.h"
#include "shell/common.h"

#include <QDate>
#include <QString>
#include <cstdint>

namespace shell {

// The fiscal year that 処理日 of the store's 管理テーブル (cnLocal) falls in.
// True with the year stored in nendo; false (nendo unchanged) when a value is
// missing, after an error, or when no year within kNendoMaxSteps years holds
// the processing date (the last two are logged with "(NendoGet):").
bool NendoGet(Common& c, QString& nendo);
inline constexpr int kNendoMaxSteps = 100;

// The tax rate in percent in force on the date: NewTaxRate from NewTaxStart
// on, OldTaxRate before. 0 for an invalid date.
std::int16_t TaxRateGet(const Common& c, const QDate& date);

// Splits amount into net amount and tax.
//  kind "0": tax included in the amount; "1": tax added on top; "2": no tax.
//  rounding "0": half away from zero; "1": truncated; "2": up away from zero.
// tax is set to 0 first; for an unknown kind net keeps its value. A result
// that does not fit 32 bits leaves its output as it was. Always 0.
int TaxCalc(std::int32_t amount, const QString& kind, std::int16_t rate, const QString& rounding,
            std::int32_t& net, std::int32_t& tax);

// The part of amount below the store's rounding unit, with the amount's sign.
//  "1": below 10 (last digit); "2": below 5; "3": below 100 (last two
//  digits); any other code, an empty code or a zero amount: 0.
db::Currency HasuGet(const db::Currency& amount, const QString& code);

}  // namespace shell

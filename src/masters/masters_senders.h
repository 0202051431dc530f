#pragma once
// The master and settings uploads of the cyclic sender: the store's master
// tables, settings rows, passwords and user accounts copied from the store to
// the head office. Each expects cnLocal and cnHead open (cnStore too when
// StoreSqlAddress is set) and returns False after a run to its end (also
// after a quiet stop at a missing table or column) and True after its error
// handler wrote its line: the program name, "(<operation>):", the error
// description, the last table statement and the last row statement.
//
// A head-office delete and the reload that replaces the deleted rows run in
// one transaction on cnHead: after a failure the head office keeps its rows.

#include "shell/common.h"

#include <QString>

namespace masters {

// The text with every "'" replaced by "’"; yields once for each apostrophe
// and once at the end.
QString MstQuoteCnv(shell::Common& c, const QString& text);

// Chain-wide masters: every head-office row replaced by the store's rows.
bool StyleMstGet(shell::Common& c);
bool KintaiMstGet(shell::Common& c);
bool SetumonMstGet(shell::Common& c);
bool RoddoMstGet(shell::Common& c);
bool ColorMstGet(shell::Common& c);
bool ChikuMstGet(shell::Common& c);
bool MakerMstGet(shell::Common& c);
bool SyumiMstGet(shell::Common& c);
bool PalmerMstGet(shell::Common& c);
bool AnsListMstGet(shell::Common& c);
bool KaiinKubunMstGet(shell::Common& c);
bool MailSendMstGet(shell::Common& c);
bool KamokuMstGet(shell::Common& c);
bool StaffKindMstGet(shell::Common& c);
bool BumonMstGet(shell::Common& c);
bool BuyAddPointiMstGet(shell::Common& c);
bool UriBunpaiMstGet(shell::Common& c);
bool HaraiMstGet(shell::Common& c);
bool MailTextMstGet(shell::Common& c);
bool SeikyuMstGet(shell::Common& c);
bool MidKindMstGet(shell::Common& c);
bool InOutMstGet(shell::Common& c);
bool NebikiMstGet(shell::Common& c);
bool RaitenMstGet(shell::Common& c);
// A refused row is logged and passed over; True when a line was written.
bool SagyouMstGet(shell::Common& c);
bool PriMstGet(shell::Common& c);
bool ServiceMstGet(shell::Common& c);
bool CardMstGet(shell::Common& c);
bool ShiireMstGet(shell::Common& c);

// The store's own masters: the head-office rows of 店舗コード = StoreCode
// replaced by the store's rows.
bool GiBunruiMstGet(shell::Common& c);
bool GiBunruiHirituMstGet(shell::Common& c);
bool HinmokuMstGet(shell::Common& c);
bool KintaiBaseMstGet(shell::Common& c);
bool ChairMstGet(shell::Common& c);
bool HaihuMstGet(shell::Common& c);
bool GiKouteiMstGet(shell::Common& c);
// A refused row is logged and passed over; True when a line was written.
bool NebikiMstGet2(shell::Common& c);

// The store's catalogue items of one kind: kind 1 the codes beginning with
// "1", any other kind all other codes.
bool GiMstGet(shell::Common& c, int kind);

// The six ticket tables, in four groups, each group replaced on its own.
bool TicketMstGet(shell::Common& c);

// Keyed upserts: each store row inserted or updated at the head office.
bool ShoMakerMstGet(shell::Common& c);
bool ShoBrandMstGet(shell::Common& c);
bool StaffMstGet(shell::Common& c);
bool YoyaGiMstGet(shell::Common& c);
bool PriNebikiGakuGet(shell::Common& c);

// Reconciles of the store's sets and prepaid plans.
bool ItemSetMstGet(shell::Common& c);
bool PriWariMstGet(shell::Common& c);

// The store profile, point rates and rewrite pattern.
bool KanriMstGet(shell::Common& c);
bool PointrateGet(shell::Common& c);
bool RiraitoGet(shell::Common& c);

// The store's variables.
bool HensuGet(shell::Common& c);

// Passwords and user accounts.
bool ShopPassGet(shell::Common& c);
bool IDMstGet(shell::Common& c);
bool IDMstGet_Norva(shell::Common& c);

}  // namespace masters

// The masters replaced at the head office as tables of columns: the
// chain-wide masters (every head-office row replaced), the store's own
// masters (the rows of 店舗コード = StoreCode replaced) and the catalogue.

#include "masters/masters_senders.h"
#include "masters/detail/upload_frame.h"
#include "shell/sql_literal.h"

#include <algorithm>

namespace masters {

namespace {

using F = Form;
// L names StoreSide::Local and SD names StoreSide::StoreDb; the second field of each ProbeDef
// picks one of them.
constexpr StoreSide L = StoreSide::Local;
constexpr StoreSide SD = StoreSide::StoreDb;

// --- chain-wide masters ----------------------------------------------------

constexpr ColumnDef kStyle[] = {
    {"コード", nullptr, F::A, nullptr, false, Always, nullptr},
    {"コード名", nullptr, F::A, nullptr, false, Always, nullptr},
};
// Like kStyle above, every column here is Always and leaves the fourth and seventh fields null.
// kStyle itself is shared by StyleMstGet, KintaiMstGet, RoddoMstGet and ColorMstGet, so editing it
// changes all four masters.
constexpr ColumnDef kSetumon[] = {
    {"設問コード", nullptr, F::A, nullptr, false, Always, nullptr},
    {"設問タイトル名", nullptr, F::A, nullptr, false, Always, nullptr},
};
constexpr ColumnDef kChiku[] = {
    {"AREA_CD", nullptr, F::A, nullptr, false, Always, nullptr},
    {"AREA_NAME", nullptr, F::A, nullptr, false, Always, nullptr},
};
// Behind MakerMstGet only. The maker upload in keyed_upserts works on 商品メーカーマスタ, a different
// table, by key instead.
constexpr ColumnDef kMaker[] = {
    {"メーカーコード", nullptr, F::A, nullptr, false, Always, nullptr},
    {"メーカー名", nullptr, F::A, nullptr, false, Always, nullptr},
};
// 印刷_Flg is the one column here on F::F0; the same form recurs for print and use flags in several
// later tables.
constexpr ColumnDef kSyumi[] = {
    {"趣味嗜好コード", nullptr, F::A, nullptr, false, Always, nullptr},
    {"趣味嗜好名", nullptr, F::A, nullptr, false, Always, nullptr},
    {"印刷_Flg", nullptr, F::F0, nullptr, false, Always, nullptr},
};
// メーカーコード also appears in kMaker. The two tables go up through separate entries, and nothing here
// ties their rows together.
constexpr ColumnDef kPalmer[] = {
    {"パーマ液コード", nullptr, F::A, nullptr, false, Always, nullptr},
    {"パーマ液名", nullptr, F::A, nullptr, false, Always, nullptr},
    {"メーカーコード", nullptr, F::A, nullptr, false, Always, nullptr},
};
constexpr ColumnDef kAnsList[] = {
    {"設問コード", nullptr, F::A, nullptr, false, Always, nullptr},
    {"回答リストコード", nullptr, F::A, nullptr, false, Always, nullptr},
    {"回答名", nullptr, F::A, nullptr, false, Always, nullptr},
};
constexpr ColumnDef kKaiinKubun[] = {
    {"コード", nullptr, F::A, nullptr, false, Always, nullptr},
    {"コード名", nullptr, F::A, nullptr, false, Always, nullptr},
    {"割引率", nullptr, F::A, nullptr, false, Always, nullptr},
};
constexpr ColumnDef kMailSend[] = {
    {"コード", nullptr, F::A, nullptr, false, Always, nullptr},
    {"コード名", nullptr, F::A, nullptr, false, Always, nullptr},
    {"IP", nullptr, F::A, nullptr, false, Always, nullptr},
};
// 科目コード also appears in kHarai. Each table is sent by its own entry, and nothing here checks one
// against the other.
constexpr ColumnDef kKamoku[] = {
    {"科目コード", nullptr, F::A, nullptr, false, Always, nullptr},
    {"科目名", nullptr, F::A, nullptr, false, Always, nullptr},
    {"FLG", nullptr, F::A, nullptr, false, Always, nullptr},
};
// kStaffKind and kHarai are the only tables that fill the second field, pairing スタッフ区分 with CD,
// 区分名 with CD_NM and 区分 with kbn. 区分 also carries NULL as its fourth-field literal.
constexpr ColumnDef kStaffKind[] = {
    {"スタッフ区分", "CD", F::A, nullptr, false, Always, nullptr},
    {"区分名", "CD_NM", F::A, nullptr, false, Always, nullptr},
    {"区分", "kbn", F::A, "NULL", false, Always, nullptr},
};
// FLG is F::F0 here. kKamoku, kRaiten, kCard and kItem use F::A, and both 値引理由 tables use F::FN,
// for a column of the same name.
constexpr ColumnDef kBumon[] = {
    {"部門コード", nullptr, F::A, nullptr, false, Always, nullptr},
    {"部門名", nullptr, F::A, nullptr, false, Always, nullptr},
    {"部門名_短縮", nullptr, F::A, nullptr, false, Always, nullptr},
    {"FLG", nullptr, F::F0, nullptr, false, Always, nullptr},
};
constexpr ColumnDef kBuyAddPoint[] = {
    {"買上追加ポイントコード", nullptr, F::A, nullptr, false, Always, nullptr},
    {"買上追加ポイント名", nullptr, F::A, nullptr, false, Always, nullptr},
    {"買上追加ポイント", nullptr, F::A, nullptr, false, Always, nullptr},
    {"並び順", nullptr, F::A, nullptr, false, Always, nullptr},
};
constexpr ColumnDef kUriBunpai[] = {
    {"売上分配コード", nullptr, F::A, nullptr, false, Always, nullptr},
    {"売上分配名", nullptr, F::A, nullptr, false, Always, nullptr},
    {"主技術者比", nullptr, F::A, nullptr, false, Always, nullptr},
    {"明細者比", nullptr, F::A, nullptr, false, Always, nullptr},
    {"並び順", nullptr, F::A, nullptr, false, Always, nullptr},
};
// 表示_flg is paired with 表示_FLG, a second name differing only in letter case. 並び順 here uses F::B,
// while kBuyAddPoint and kUriBunpai use F::A for the same name.
constexpr ColumnDef kHarai[] = {
    {"摘要コード", nullptr, F::A, nullptr, false, Always, nullptr},
    {"科目コード", nullptr, F::A, nullptr, false, Always, nullptr},
    {"摘要", nullptr, F::A, nullptr, false, Always, nullptr},
    {"並び順", nullptr, F::B, nullptr, false, Always, nullptr},
    {"表示_flg", "表示_FLG", F::F0, nullptr, false, Always, nullptr},
};
// 作成日 uses F::G with NULL as its literal, like the date and time columns of kKintaiBase and
// kHaihu.
constexpr ColumnDef kMailText[] = {
    {"メール本文コード", nullptr, F::A, nullptr, false, Always, nullptr},
    {"メール件名", nullptr, F::A, nullptr, false, Always, nullptr},
    {"メール本文", nullptr, F::A, nullptr, false, Always, nullptr},
    {"URL", nullptr, F::A, "NULL", false, Always, nullptr},
    {"表示順", nullptr, F::A, nullptr, false, Always, nullptr},
    {"表示FLG", nullptr, F::A, nullptr, false, Always, nullptr},
    {"作成日", nullptr, F::G, "NULL", false, Always, nullptr},
};
// The fourth field holds SQL-literal text, bare (NULL) or quoted ('' and '9999'). コード名 is the one
// column here with the fifth field set.
constexpr ColumnDef kSeikyu[] = {
    {"コード", nullptr, F::A, nullptr, false, Always, nullptr},
    {"コード名", nullptr, F::A, "NULL", true, Always, nullptr},
    {"表示FLG", nullptr, F::A, "''", false, Always, nullptr},
    {"表示順", nullptr, F::A, "'9999'", false, Always, nullptr},
};
// One probe for 表示順 on the store file, shared by MidKindMstGet, InOutMstGet and ShiireMstGet. In
// each of their tables, the 表示順 column's condition 1 refers to this first and only probe.
constexpr ProbeDef kOrderProbe[] = {{"表示順", L, true, nullptr, false}};
// 表示順 is the only probe-gated column here, with 99 as its literal; kInOut and kShiire use 999
// under the same probe.
constexpr ColumnDef kMidKind[] = {
    {"コード", nullptr, F::A, nullptr, false, Always, nullptr},
    {"コード名", nullptr, F::A, nullptr, false, Always, nullptr},
    {"印刷FLG", nullptr, F::F0, nullptr, false, Always, nullptr},
    {"表示順", nullptr, F::B, "99", false, 1, nullptr},
};
// 入庫区分 and 出庫区分 are plain Always columns; only 表示順 waits on kOrderProbe.
constexpr ColumnDef kInOut[] = {
    {"入出庫先コード", nullptr, F::A, nullptr, false, Always, nullptr},
    {"入出庫先名", nullptr, F::A, nullptr, false, Always, nullptr},
    {"入庫区分", nullptr, F::A, nullptr, false, Always, nullptr},
    {"出庫区分", nullptr, F::A, nullptr, false, Always, nullptr},
    {"表示順", nullptr, F::B, "999", false, 1, nullptr},
};
// kNebiki2 below repeats these columns and adds 表示FLG before FLG. A change to a shared column has
// to be made in both tables.
constexpr ColumnDef kNebiki[] = {
    {"コード", nullptr, F::A, nullptr, false, Always, nullptr},
    {"コード名", nullptr, F::A, nullptr, false, Always, nullptr},
    {"表示順", nullptr, F::A, nullptr, false, Always, nullptr},
    {"値引区分", nullptr, F::A, "NULL", false, Always, nullptr},
    {"値引_額_率", nullptr, F::A, "NULL", false, Always, nullptr},
    {"買上追加ポイントコード", nullptr, F::A, "NULL", false, Always, nullptr},
    {"買上追加ポイントレート", nullptr, F::A, "NULL", false, Always, nullptr},
    {"FLG", nullptr, F::FN, nullptr, false, Always, nullptr},
};
// The probe checks only 紹介リーフFLG, yet both 紹介リーフFLG and 配布FLG below carry condition 1. So 配布FLG
// follows the result of that same check.
constexpr ProbeDef kRaitenProbe[] = {{"紹介リーフFLG", L, true, nullptr, false}};
constexpr ColumnDef kRaiten[] = {
    {"来店動機コード", nullptr, F::A, nullptr, false, Always, nullptr},
    {"来店動機", nullptr, F::A, nullptr, false, Always, nullptr},
    {"紹介リーフFLG", nullptr, F::A, "NULL", true, 1, nullptr},
    {"配布FLG", nullptr, F::A, "NULL", true, 1, nullptr},
    {"FLG", nullptr, F::A, nullptr, false, Always, nullptr},
};
// SagyouMstGet is one of two entries, with NebikiMstGet2, whose final MasterDef flag is true.
constexpr ColumnDef kSagyou[] = {
    {"PROCES_CD", nullptr, F::A, nullptr, false, Always, nullptr},
    {"PROCES_NM", nullptr, F::A, nullptr, false, Always, nullptr},
    {"PROCES_P", nullptr, F::A, nullptr, false, Always, nullptr},
    {"TP_KBR", nullptr, F::A, "NULL", false, Always, nullptr},
    {"PROCES_KBN1", nullptr, F::F0, nullptr, false, Always, nullptr},
    {"PROCES_KBN2", nullptr, F::F0, nullptr, false, Always, nullptr},
    {"PROCES_KBN3", nullptr, F::F0, nullptr, false, Always, nullptr},
    {"PROCES_KBN4", nullptr, F::F0, nullptr, false, Always, nullptr},
    {"PROCES_KBN5", nullptr, F::F0, nullptr, false, Always, nullptr},
    {"PROCES_KBN6", nullptr, F::F0, nullptr, false, Always, nullptr},
};
// F::S is used only here and in kItem. 印字タイトル carries the quoted empty literal '' in the fourth
// field.
constexpr ColumnDef kPri[] = {
    {"プリペイドコード", nullptr, F::A, nullptr, false, Always, nullptr},
    {"プリペイド名", nullptr, F::S, nullptr, false, Always, nullptr},
    {"販売価格", nullptr, F::B, nullptr, false, Always, nullptr},
    {"プリペイド金額", nullptr, F::B, nullptr, false, Always, nullptr},
    {"新規_FLG", nullptr, F::A, "NULL", false, Always, nullptr},
    {"表示_FLG", nullptr, F::A, "NULL", false, Always, nullptr},
    {"印刷_FLG", nullptr, F::F0, nullptr, false, Always, nullptr},
    {"印字タイトル", nullptr, F::S, "''", false, Always, nullptr},
    {"回数単価", nullptr, F::B, nullptr, false, Always, nullptr},
    {"回数", nullptr, F::A, nullptr, false, Always, nullptr},
    {"有効期限月数", nullptr, F::A, nullptr, false, Always, nullptr},
};
// Shares several column names with kPri but not always their forms: 印字タイトル is F::A here and F::S
// there, and 有効期限月数 is F::B here and F::A there.
constexpr ColumnDef kService[] = {
    {"サービスコード", nullptr, F::A, nullptr, false, Always, nullptr},
    {"サービス名", nullptr, F::A, nullptr, false, Always, nullptr},
    {"発行種類", nullptr, F::A, nullptr, false, Always, nullptr},
    {"回数券単価", nullptr, F::B, nullptr, false, Always, nullptr},
    {"回数券枚数", nullptr, F::B, nullptr, false, Always, nullptr},
    {"基本値引金額", nullptr, F::B, nullptr, false, Always, nullptr},
    {"サービス金額", nullptr, F::B, nullptr, false, Always, nullptr},
    {"新規_FLG", nullptr, F::A, "NULL", false, Always, nullptr},
    {"表示_FLG", nullptr, F::A, "NULL", false, Always, nullptr},
    {"印字タイトル", nullptr, F::A, "NULL", false, Always, nullptr},
    {"有効期限月数", nullptr, F::B, "NULL", false, Always, nullptr},
    {"印刷_FLG", nullptr, F::F0, nullptr, false, Always, nullptr},
};
// 表示順 and 請求FLG on the store file; 単価 (for 単価, 枚数管理, 釣銭) on the
// store connection.
constexpr ProbeDef kCardProbes[] = {
    {"表示順", L, true, nullptr, false},
    {"請求FLG", L, true, nullptr, false},
    {"単価", SD, true, nullptr, false},
};
// CAT連動FLG depends on the named condition IfCardTerminal rather than on a probe. 表示順 uses probe 1
// and 請求FLG probe 2, so reordering kCardProbes means renumbering these columns.
constexpr ColumnDef kCard[] = {
    {"コード", nullptr, F::A, nullptr, false, Always, nullptr},
    {"コード名", nullptr, F::A, nullptr, false, Always, nullptr},
    {"CAT連動FLG", nullptr, F::A, "''", false, IfCardTerminal, nullptr},
    {"FLG", nullptr, F::A, "'0'", false, Always, nullptr},
    {"請求FLG", nullptr, F::A, "NULL", false, 2, nullptr},
    {"表示順", nullptr, F::B, "99", false, 1, nullptr},
    {"単価", nullptr, F::B, "NULL", false, 3, nullptr},
    {"枚数管理", nullptr, F::A, "NULL", false, 3, nullptr},
    {"釣銭", nullptr, F::A, "NULL", false, 3, nullptr},
};
// Every column but 仕入先コード and 表示順 has the fifth field set. 基本レート alone carries the bare literal 0,
// and 表示順 is the only probe-gated column.
constexpr ColumnDef kShiire[] = {
    {"仕入先コード", nullptr, F::A, nullptr, false, Always, nullptr},
    {"仕入先名", nullptr, F::A, "NULL", true, Always, nullptr},
    {"仕入先カナ", nullptr, F::A, "NULL", true, Always, nullptr},
    {"仕入先郵便番号", nullptr, F::A, "NULL", true, Always, nullptr},
    {"仕入先住所１", nullptr, F::A, "NULL", true, Always, nullptr},
    {"仕入先住所2", nullptr, F::A, "NULL", true, Always, nullptr},
    {"仕入先住所3", nullptr, F::A, "NULL", true, Always, nullptr},
    {"仕入先電話番号", nullptr, F::A, "NULL", true, Always, nullptr},
    {"仕入先FAX番号", nullptr, F::A, "NULL", true, Always, nullptr},
    {"基本レート", nullptr, F::A, "0", true, Always, nullptr},
    {"メーカー決算日", nullptr, F::A, "NULL", true, Always, nullptr},
    {"仕入先担当者", nullptr, F::A, "NULL", true, Always, nullptr},
    {"スタッフコード", nullptr, F::A, "NULL", true, Always, nullptr},
    {"IPアドレス", nullptr, F::A, "NULL", true, Always, nullptr},
    {"表示順", nullptr, F::B, "999", false, 1, nullptr},
    {"注文先コード", nullptr, F::A, "NULL", true, Always, nullptr},
};

// --- the store's own masters -------------------------------------------------

constexpr ColumnDef kGiBunrui[] = {
    {"大分類コード", nullptr, F::A, nullptr, false, Always, nullptr},
    {"分類コード", nullptr, F::A, nullptr, false, Always, nullptr},
    {"分類名", nullptr, F::A, nullptr, false, Always, nullptr},
};
// 売上分配コード shares its name with kUriBunpai's first column, a chain table; the two are sent by
// separate entries.
constexpr ColumnDef kGiBunruiHiritu[] = {
    {"技術商品コード", nullptr, F::A, nullptr, false, Always, nullptr},
    {"売上分配コード", nullptr, F::A, nullptr, false, Always, nullptr},
    {"主技術者比", nullptr, F::A, nullptr, false, Always, nullptr},
    {"明細者比", nullptr, F::A, nullptr, false, Always, nullptr},
};
// 表示順 sits second and is gated by kHinmokuProbe with no literal in the fourth field. The gated 表示順
// columns of the chain tables carry 99 or 999 instead.
constexpr ColumnDef kHinmoku[] = {
    {"品目コード", nullptr, F::A, nullptr, false, Always, nullptr},
    {"表示順", nullptr, F::B, nullptr, false, 1, nullptr},
    {"品目名", nullptr, F::A, nullptr, false, Always, nullptr},
};
constexpr ColumnDef kKintaiBase[] = {
    {"基準時間コード", nullptr, F::A, nullptr, false, Always, nullptr},
    {"基準時間_開始", nullptr, F::G, "NULL", false, Always, nullptr},
    {"基準時間_終了", nullptr, F::G, "NULL", false, Always, nullptr},
    {"略称", nullptr, F::A, nullptr, false, Always, nullptr},
    {"使用_flg", nullptr, F::F0, nullptr, false, Always, nullptr},
};
// 表示FLG, 表示段 and 略称 carry the quoted literals '0', '1' and ''; 並び順 has none.
constexpr ColumnDef kChair[] = {
    {"椅子コード", nullptr, F::A, nullptr, false, Always, nullptr},
    {"椅子コード名", nullptr, F::A, nullptr, false, Always, nullptr},
    {"表示FLG", nullptr, F::A, "'0'", false, Always, nullptr},
    {"表示段", nullptr, F::A, "'1'", false, Always, nullptr},
    {"略称", nullptr, F::A, "''", false, Always, nullptr},
    {"並び順", nullptr, F::A, nullptr, false, Always, nullptr},
};
constexpr ColumnDef kHaihu[] = {
    {"配布者コード", nullptr, F::A, nullptr, false, Always, nullptr},
    {"配布者名", nullptr, F::A, nullptr, false, Always, nullptr},
    {"配布者カナ名", nullptr, F::A, nullptr, false, Always, nullptr},
    {"入店日", nullptr, F::G, "NULL", false, Always, nullptr},
    {"退店日", nullptr, F::G, "NULL", false, Always, nullptr},
    {"表示順", nullptr, F::A, nullptr, false, Always, nullptr},
    {"印刷_Flg", nullptr, F::F0, nullptr, false, Always, nullptr},
};
// 割合率 depends on the named condition IfXedrun. The entry uses kNone, so no probe is involved.
constexpr ColumnDef kGiKoutei[] = {
    {"技術商品コード", nullptr, F::A, nullptr, false, Always, nullptr},
    {"行No", nullptr, F::B, nullptr, false, Always, nullptr},
    {"PROCES_CD", nullptr, F::A, nullptr, false, Always, nullptr},
    {"割合率", nullptr, F::A, nullptr, false, IfXedrun, nullptr},
};
constexpr ColumnDef kNebiki2[] = {
    {"コード", nullptr, F::A, nullptr, false, Always, nullptr},
    {"コード名", nullptr, F::A, nullptr, false, Always, nullptr},
    {"表示順", nullptr, F::A, nullptr, false, Always, nullptr},
    {"値引区分", nullptr, F::A, "NULL", false, Always, nullptr},
    {"値引_額_率", nullptr, F::A, "NULL", false, Always, nullptr},
    {"買上追加ポイントコード", nullptr, F::A, "NULL", false, Always, nullptr},
    {"買上追加ポイントレート", nullptr, F::A, "NULL", false, Always, nullptr},
    {"表示FLG", nullptr, F::B, "NULL", false, Always, nullptr},
    {"FLG", nullptr, F::FN, nullptr, false, Always, nullptr},
};

// --- the catalogue -------------------------------------------------------------

constexpr ProbeDef kItemProbes[] = {
    {"技術商品名正式名称", SD, true, nullptr, false},
    {"jan_cd2", SD, true, nullptr, false},
    {"メーカーコード", SD, true, nullptr, false},
    {"ブランドコード", SD, true, nullptr, false},
    {"契約金額", SD, true, nullptr, false},
    {"商品区分", SD, true, " Where 技術商品コード = '21021'", true},
    {"消化区分", SD, true, nullptr, false},
    {"備品FLG", SD, true, nullptr, false},
    {"予約技術商品コード", SD, true, nullptr, false},
    {"会員値引区分_QK", SD, true, nullptr, false},
    {"表示順", SD, true, nullptr, false},
};
// Condition numbers point one-based into kItemProbes: jan_cd2 and jan_cd3 share probe 2, 消化区分 and
// 消化日数 probe 7, and both 会員値引区分 columns probe 10. Adding or reordering a probe renumbers these
// columns. 技術商品名正式名称 is the only column that names another column, 技術商品名, in its last field.
constexpr ColumnDef kItem[] = {
    {"技術商品コード", nullptr, F::A, nullptr, false, Always, nullptr},
    {"技術商品名", nullptr, F::S, nullptr, false, Always, nullptr},
    {"技術商品名正式名称", nullptr, F::S, nullptr, false, 1, "技術商品名"},
    {"単価", nullptr, F::B, nullptr, false, Always, nullptr},
    {"分類区分", nullptr, F::A, "NULL", true, Always, nullptr},
    {"中区分", nullptr, F::A, "NULL", true, Always, nullptr},
    {"税区分", nullptr, F::A, "NULL", true, Always, nullptr},
    {"会員値引区分", nullptr, F::A, "NULL", true, Always, nullptr},
    {"仕入価格", nullptr, F::B, "0", true, Always, nullptr},
    {"仕入先コード", nullptr, F::A, "NULL", true, Always, nullptr},
    {"品目コード", nullptr, F::A, "NULL", true, Always, nullptr},
    {"店販商品区分", nullptr, F::A, "NULL", true, Always, nullptr},
    {"値引対象区分", nullptr, F::A, "NULL", true, Always, nullptr},
    {"発注点", nullptr, F::A, "NULL", true, Always, nullptr},
    {"印刷Flg", nullptr, F::F0, nullptr, false, Always, nullptr},
    {"ポイント対象外Flg", nullptr, F::A, "NULL", true, Always, nullptr},
    {"jan_cd", nullptr, F::A, "NULL", true, Always, nullptr},
    {"jan_cd2", nullptr, F::A, "NULL", true, 2, nullptr},
    {"jan_cd3", nullptr, F::A, "NULL", true, 2, nullptr},
    {"早朝区分", nullptr, F::A, "NULL", true, Always, nullptr},
    {"棚卸区分", nullptr, F::A, "NULL", true, Always, nullptr},
    {"振替コード", nullptr, F::A, "NULL", true, Always, nullptr},
    {"技術分類区分", nullptr, F::A, "NULL", true, Always, nullptr},
    {"表示順_集計表", nullptr, F::A, "NULL", true, Always, nullptr},
    {"メーカーコード", nullptr, F::A, "NULL", true, 3, nullptr},
    {"ブランドコード", nullptr, F::A, "NULL", true, 4, nullptr},
    {"契約金額", nullptr, F::B, "NULL", true, 5, nullptr},
    {"商品区分", nullptr, F::A, "NULL", true, 6, nullptr},
    {"消化区分", nullptr, F::A, "NULL", true, 7, nullptr},
    {"消化日数", nullptr, F::B, "NULL", true, 7, nullptr},
    {"備品FLG", nullptr, F::B, "NULL", true, 8, nullptr},
    {"予約技術商品コード", nullptr, F::B, "NULL", true, 9, nullptr},
    {"会員値引区分_QK", nullptr, F::B, "NULL", true, 10, nullptr},
    {"会員値引区分_ZP", nullptr, F::B, "NULL", true, 10, nullptr},
    {"表示順", nullptr, F::B, "99999", true, 11, nullptr},
    {"FLG", nullptr, F::A, "NULL", true, Always, nullptr},
};

// Every table paired with this empty probe list uses only Always or a named condition, never a
// probe number.
constexpr std::span<const ProbeDef> kNone{};
// Same content as kOrderProbe but a separate array, so editing one leaves the other's masters
// untouched.
constexpr ProbeDef kHinmokuProbe[] = {{"表示順", L, true, nullptr, false}};

constexpr Scope C = Scope::Chain;
constexpr Scope S = Scope::Store;

// Fields run: name, table, optional second table name, scope, probe list, columns, flag.
// FindMaster returns the first name match, so names must stay unique. The 29 chain entries come
// first, then 9 store entries, and Masters() hands out this order. NebikiMstGet2 is the only entry
// that fills the third field.
const MasterDef kMasters[] = {
    {"StyleMstGet", "スタイルマスタ", nullptr, C, kNone, kStyle, false},
    {"KintaiMstGet", "勤怠マスタ", nullptr, C, kNone, kStyle, false},
    {"SetumonMstGet", "設問マスタ", nullptr, C, kNone, kSetumon, false},
    {"RoddoMstGet", "ロッドマスタ", nullptr, C, kNone, kStyle, false},
    {"ColorMstGet", "カラーマスタ", nullptr, C, kNone, kStyle, false},
    {"ChikuMstGet", "地区マスタ", nullptr, C, kNone, kChiku, false},
    {"MakerMstGet", "メーカーマスタ", nullptr, C, kNone, kMaker, false},
    {"SyumiMstGet", "趣味嗜好マスタ", nullptr, C, kNone, kSyumi, false},
    {"PalmerMstGet", "パーマ液マスタ", nullptr, C, kNone, kPalmer, false},
    {"AnsListMstGet", "回答リストマスタ", nullptr, C, kNone, kAnsList, false},
    {"KaiinKubunMstGet", "会員区分マスタ", nullptr, C, kNone, kKaiinKubun, false},
    {"MailSendMstGet", "送信先マスタ", nullptr, C, kNone, kMailSend, false},
    {"KamokuMstGet", "科目マスタ", nullptr, C, kNone, kKamoku, false},
    {"StaffKindMstGet", "スタッフ区分マスタ", nullptr, C, kNone, kStaffKind, false},
    {"BumonMstGet", "部門マスタ", nullptr, C, kNone, kBumon, false},
    {"BuyAddPointiMstGet", "買上追加ポイントマスタ", nullptr, C, kNone, kBuyAddPoint, false},
    {"UriBunpaiMstGet", "売上分配マスタ", nullptr, C, kNone, kUriBunpai, false},
    {"HaraiMstGet", "払出摘要マスタ", nullptr, C, kNone, kHarai, false},
    {"MailTextMstGet", "メール本文マスタ", nullptr, C, kNone, kMailText, false},
    {"SeikyuMstGet", "請求先マスタ", nullptr, C, kNone, kSeikyu, false},
    {"MidKindMstGet", "中区分マスタ", nullptr, C, kOrderProbe, kMidKind, false},
    {"InOutMstGet", "入出庫先マスタ", nullptr, C, kOrderProbe, kInOut, false},
    {"NebikiMstGet", "値引理由マスタ", nullptr, C, kNone, kNebiki, false},
    {"RaitenMstGet", "来店動機マスタ", nullptr, C, kRaitenProbe, kRaiten, false},
    {"SagyouMstGet", "作業工程マスタ", nullptr, C, kNone, kSagyou, true},
    {"PriMstGet", "プリペイドマスタ", nullptr, C, kNone, kPri, false},
    {"ServiceMstGet", "サービスマスタ", nullptr, C, kNone, kService, false},
    {"CardMstGet", "カードマスタ", nullptr, C, kCardProbes, kCard, false},
    {"ShiireMstGet", "仕入先マスタ", nullptr, C, kOrderProbe, kShiire, false},
    {"GiBunruiMstGet", "技術分類マスタ", nullptr, S, kNone, kGiBunrui, false},
    {"GiBunruiHirituMstGet", "技術商品別売上分配比率マスタ", nullptr, S, kNone, kGiBunruiHiritu, false},
    {"HinmokuMstGet", "品目マスタ", nullptr, S, kHinmokuProbe, kHinmoku, false},
    {"KintaiBaseMstGet", "勤怠基準時間マスタ", nullptr, S, kNone, kKintaiBase, false},
    {"ChairMstGet", "椅子マスタ", nullptr, S, kNone, kChair, false},
    {"HaihuMstGet", "配布者マスタ", nullptr, S, kNone, kHaihu, false},
    {"GiKouteiMstGet", "技術商品作業工程パターンマスタ", nullptr, S, kNone, kGiKoutei, false},
    {"NebikiMstGet2", "値引理由マスタ_店舗", "値引理由マスタ", S, kNone, kNebiki2, true},
    {"GiMstGet", "技術商品マスタ", nullptr, S, kItemProbes, kItem, false},
};

// Precondition: name is present in kMasters, since FindMaster's result is used directly. No extra
// conditions are passed to Replace, unlike GiMstGet.
bool Run(shell::Common& c, const char* name) { return Replace(c, *FindMaster(QString::fromUtf8(name))); }

}  // namespace

// A view over the whole array in declaration order; the array has static storage, so the view
// stays valid for the program's lifetime.
std::span<const MasterDef> Masters() { return kMasters; }

// Linear scan comparing the full name exactly, letter case included, after converting each entry's
// UTF-8 name. Returns the first match, or nullptr for an unknown or empty name.
const MasterDef* FindMaster(const QString& name) {
  for (const MasterDef& d : kMasters)
    if (name == QString::fromUtf8(d.name)) return &d;
  return nullptr;
}

// Uses c only for its ui; the text and the true flag go straight to shell::sql::QuoteCnv.
QString MstQuoteCnv(shell::Common& c, const QString& text) { return shell::sql::QuoteCnv(*c.ui, text, true); }

// Each wrapper passes a key that must equal its kMasters name character for character, including
// spellings such as BuyAddPointiMstGet.
bool StyleMstGet(shell::Common& c) { return Run(c, "StyleMstGet"); }
bool KintaiMstGet(shell::Common& c) { return Run(c, "KintaiMstGet"); }
bool SetumonMstGet(shell::Common& c) { return Run(c, "SetumonMstGet"); }
bool RoddoMstGet(shell::Common& c) { return Run(c, "RoddoMstGet"); }
bool ColorMstGet(shell::Common& c) { return Run(c, "ColorMstGet"); }
bool ChikuMstGet(shell::Common& c) { return Run(c, "ChikuMstGet"); }
bool MakerMstGet(shell::Common& c) { return Run(c, "MakerMstGet"); }
bool SyumiMstGet(shell::Common& c) { return Run(c, "SyumiMstGet"); }
bool PalmerMstGet(shell::Common& c) { return Run(c, "PalmerMstGet"); }
bool AnsListMstGet(shell::Common& c) { return Run(c, "AnsListMstGet"); }
bool KaiinKubunMstGet(shell::Common& c) { return Run(c, "KaiinKubunMstGet"); }
bool MailSendMstGet(shell::Common& c) { return Run(c, "MailSendMstGet"); }
bool KamokuMstGet(shell::Common& c) { return Run(c, "KamokuMstGet"); }
bool StaffKindMstGet(shell::Common& c) { return Run(c, "StaffKindMstGet"); }
bool BumonMstGet(shell::Common& c) { return Run(c, "BumonMstGet"); }
bool BuyAddPointiMstGet(shell::Common& c) { return Run(c, "BuyAddPointiMstGet"); }
bool UriBunpaiMstGet(shell::Common& c) { return Run(c, "UriBunpaiMstGet"); }
bool HaraiMstGet(shell::Common& c) { return Run(c, "HaraiMstGet"); }
bool MailTextMstGet(shell::Common& c) { return Run(c, "MailTextMstGet"); }
bool SeikyuMstGet(shell::Common& c) { return Run(c, "SeikyuMstGet"); }
bool MidKindMstGet(shell::Common& c) { return Run(c, "MidKindMstGet"); }
bool InOutMstGet(shell::Common& c) { return Run(c, "InOutMstGet"); }
// NebikiMstGet and NebikiMstGet2 reach different entries: chain scope with kNebiki here, and store
// scope with kNebiki2 and its extra 表示FLG column below.
bool NebikiMstGet(shell::Common& c) { return Run(c, "NebikiMstGet"); }
bool RaitenMstGet(shell::Common& c) { return Run(c, "RaitenMstGet"); }
bool SagyouMstGet(shell::Common& c) { return Run(c, "SagyouMstGet"); }
bool PriMstGet(shell::Common& c) { return Run(c, "PriMstGet"); }
bool ServiceMstGet(shell::Common& c) { return Run(c, "ServiceMstGet"); }
// Outside the catalogue, CardMstGet is the only master with a probe on the SD side.
bool CardMstGet(shell::Common& c) { return Run(c, "CardMstGet"); }
bool ShiireMstGet(shell::Common& c) { return Run(c, "ShiireMstGet"); }

bool GiBunruiMstGet(shell::Common& c) { return Run(c, "GiBunruiMstGet"); }
bool GiBunruiHirituMstGet(shell::Common& c) { return Run(c, "GiBunruiHirituMstGet"); }
bool HinmokuMstGet(shell::Common& c) { return Run(c, "HinmokuMstGet"); }
bool KintaiBaseMstGet(shell::Common& c) { return Run(c, "KintaiBaseMstGet"); }
bool ChairMstGet(shell::Common& c) { return Run(c, "ChairMstGet"); }
bool HaihuMstGet(shell::Common& c) { return Run(c, "HaihuMstGet"); }
bool GiKouteiMstGet(shell::Common& c) { return Run(c, "GiKouteiMstGet"); }
bool NebikiMstGet2(shell::Common& c) { return Run(c, "NebikiMstGet2"); }

// kind 1 takes codes beginning with 1, such as '1005'. Any other kind, 0 or 2 alike, takes the
// rest, such as '2005'. So one run with kind 1 and one with another value split the non-Null codes
// in two.
bool GiMstGet(shell::Common& c, int kind) {
  const QString code = shell::sql::Quote(c.StoreCode);
  const bool first = kind == 1;
  // The first condition also restricts rows to the store's own code; the second filters on 技術商品コード
  // alone.
  return Replace(c, *FindMaster(QStringLiteral("GiMstGet")),
                 QStringLiteral(" WHERE 店舗コード = ") + code +
                     (first ? QStringLiteral(" and 技術商品コード like '1%'")
                            : QStringLiteral(" and 技術商品コード not like '1%'")),
                 first ? QStringLiteral(" WHERE 技術商品コード like '1%'")
                       : QStringLiteral(" WHERE 技術商品コード not like '1%'"));
}

}  // namespace masters

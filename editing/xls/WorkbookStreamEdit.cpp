#include "editing/xls/WorkbookStreamEdit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>

#include "office/BiffRecords.h"
#include "office/Codepage.h"

namespace corrivo::editing::xls {

using office::biff::u16;
using office::biff::u32;

namespace {

// Record identifiers used here beyond those of the office layer.
enum : uint16_t {
    rFormula = 0x0006,
    rEof = 0x000A,
    rCalcCount = 0x000C,
    rCalcMode = 0x000D,
    rRefMode = 0x000F,
    rDelta = 0x0010,
    rIteration = 0x0011,
    rProtect = 0x0012,
    rPassword = 0x0013,
    rHeader = 0x0014,
    rFooter = 0x0015,
    rExternSheet = 0x0017,
    rName = 0x0018,
    rVPageBreaks = 0x001A,
    rHPageBreaks = 0x001B,
    rNote = 0x001C,
    rSelection = 0x001D,
    rLeftMargin = 0x0026,
    rRightMargin = 0x0027,
    rTopMargin = 0x0028,
    rBottomMargin = 0x0029,
    rPrintHeaders = 0x002A,
    rPrintGridlines = 0x002B,
    rFilePass = 0x002F,
    rContinue = 0x003C,
    rPane = 0x0041,
    rPls = 0x004D,
    rDconRef = 0x0051,
    rDefColWidth = 0x0055,
    rObj = 0x005D,
    rUncalced = 0x005E,
    rSaveRecalc = 0x005F,
    rObjProtect = 0x0063,
    rColInfo = 0x007D,
    rGuts = 0x0080,
    rWsBool = 0x0081,
    rGridSet = 0x0082,
    rHCenter = 0x0083,
    rVCenter = 0x0084,
    rBoundSheet = 0x0085,
    rStandardWidth = 0x0099,
    rFilterMode = 0x009B,
    rAutoFilterInfo = 0x009D,
    rAutoFilter = 0x009E,
    rScl = 0x00A0,
    rSetup = 0x00A1,
    rMulRk = 0x00BD,
    rMulBlank = 0x00BE,
    rSxStreamId = 0x00D5,
    rRString = 0x00D6,
    rDbCell = 0x00D7,
    rScenProtect = 0x00DD,
    rMergedCells = 0x00E5,
    rBitmap = 0x00E9,
    rMsoDrawing = 0x00EC,
    rMsoDrawingSelection = 0x00ED,
    rPhoneticInfo = 0x00EF,
    rLabelSst = 0x00FD,
    rSupBook = 0x01AE,
    rCondFmt = 0x01B0,
    rCf = 0x01B1,
    rDval = 0x01B2,
    rTxo = 0x01B6,
    rHlink = 0x01B8,
    rCodeName = 0x01BA,
    rDv = 0x01BE,
    rDimensions = 0x0200,
    rBlank = 0x0201,
    rNumber = 0x0203,
    rLabel = 0x0204,
    rBoolErr = 0x0205,
    rString = 0x0207,
    rRow = 0x0208,
    rIndex = 0x020B,
    rArray = 0x0221,
    rDefaultRowHeight = 0x0225,
    rTable = 0x0236,
    rWindow2 = 0x023E,
    rRk = 0x027E,
    rShrFmla = 0x04BC,
    rHlinkTooltip = 0x0800,
    rBof = 0x0809,
    rSheetExt = 0x0862,
    rPlv = 0x088B,
    rHeaderFooter = 0x089C,
    rWindowProtect = 0x0019,
    rGcw = 0x00AB,
    rFeatHdr = 0x0867,
};

struct Rec {
    uint16_t id;
    uint16_t len;
    size_t at;  // position of the header in the input stream
};

std::string quoted(std::string_view name) { return "“" + std::string(name) + "”"; }

std::string hex4(unsigned v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%04X", v & 0xFFFF);
    return buf;
}

void put16(uint8_t* p, unsigned v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

bool isCellRecord(uint16_t id) {
    switch (id) {
    case rFormula: case rNumber: case rLabel: case rLabelSst: case rRk: case rMulRk:
    case rMulBlank: case rBlank: case rBoolErr: case rRString:
        return true;
    default:
        return false;
    }
}

// Records that hold nothing tied to a column and may stay as they are on a
// sheet that loses columns.
bool isNeutral(uint16_t id) {
    switch (id) {
    case rUncalced: case rCalcCount: case rCalcMode: case rRefMode: case rDelta: case rIteration:
    case rSaveRecalc: case rPrintHeaders: case rPrintGridlines: case rGridSet: case rGuts:
    case rDefaultRowHeight: case rWsBool: case rHeader: case rFooter: case rHCenter: case rVCenter:
    case rLeftMargin: case rRightMargin: case rTopMargin: case rBottomMargin: case rPls: case rSetup:
    case rDefColWidth: case rScl: case rPlv: case rStandardWidth: case rSheetExt: case rPhoneticInfo:
    case rHPageBreaks: case rFilterMode: case rCodeName: case rHeaderFooter: case rPassword:
    case rObjProtect: case rScenProtect: case rBitmap: case rWindowProtect:
        return true;
    default:
        return false;
    }
}

// What a sheet that loses columns cannot hold, as the user knows it.
std::string featureOf(uint16_t id) {
    switch (id) {
    case rObj: case rMsoDrawing: case rMsoDrawingSelection: case rTxo:
        return "图形、图片或控件";
    case rNote:
        return "批注";
    case rTable:
        return "模拟运算表";
    case rDconRef: case 0x0052: case 0x01B5: case 0x00B0: case 0x00B1: case 0x00B2: case 0x00B4:
    case 0x00B5: case 0x00B6: case 0x00C5: case 0x00F1: case 0x0100: case 0x0802: case 0x0810:
        return "数据透视表";
    case 0x0879: case 0x087A: case 0x087B:
        return "新版条件格式";
    case 0x0867: case 0x0868: case 0x0871: case 0x0872: case 0x0877: case 0x0878:
        return "表格或增强保护设置";
    case 0x015F:
        return "标志区域";
    case 0x00AE: case 0x00AF:
        return "方案";
    case 0x0090:
        return "排序设置";
    default:
        return "无法识别的记录（" + hex4(id) + "）";
    }
}

// Whether an MSODRAWING record holds only the empty drawing of a sheet (the
// container and its group shape, as some writers put on every sheet): no
// shape anchored to cells, no client data.
bool isEmptyDrawing(const uint8_t* d, size_t len) {
    size_t pos = 0;
    while (pos + 8 <= len) {
        const unsigned verInst = u16(d + pos);
        const unsigned type = u16(d + pos + 2);
        const uint32_t size = u32(d + pos + 4);
        switch (type) {
        case 0xF00D: case 0xF00F: case 0xF010: case 0xF011:  // text box, anchors, client data
            return false;
        default:
            break;
        }
        if ((verInst & 0x0F) == 0x0F) {
            pos += 8;  // a container: walk into it
        } else {
            if (size > len - pos - 8) return false;
            pos += 8 + size;
        }
    }
    return pos == len;
}

class Editor {
public:
    Editor(std::string_view in, const std::vector<ColumnMap>& columns) : in_(in), columns_(columns) {}

    StreamEdit run();
    // Only the sheet list of the globals.
    bool sheetsOnly(std::vector<BoundSheet>& out, std::string& reason) {
        if (!parseRecords() || !parseGlobals()) {
            reason = reason_;
            return false;
        }
        out = sheets_;
        return true;
    }

private:
    // ---- input
    const uint8_t* data(const Rec& r) const {
        return reinterpret_cast<const uint8_t*>(in_.data()) + r.at + 4;
    }
    std::string_view bytes(const Rec& r) const { return in_.substr(r.at, 4 + size_t(r.len)); }

    bool parseRecords();
    bool parseGlobals();
    const ColumnMap* mapOfSheet(size_t i) const {
        return i < columns_.size() && !columns_[i].empty() ? &columns_[i] : nullptr;
    }
    const ColumnMap* sheetOf(uint16_t ixti, bool& ambiguous) const;
    FormulaContext context(const ColumnMap* host) const {
        FormulaContext ctx;
        ctx.host = host;
        ctx.sheetOf = [this](uint16_t ixti, bool& ambiguous) { return sheetOf(ixti, ambiguous); };
        return ctx;
    }

    // ---- output
    bool refuse(std::string reason) {
        if (status_ == StreamEdit::Status::Ok) {
            status_ = StreamEdit::Status::Refused;
            reason_ = std::move(reason);
        }
        return false;
    }
    bool fail(std::string reason) {
        if (status_ == StreamEdit::Status::Ok) {
            status_ = StreamEdit::Status::Failed;
            reason_ = "文件已损坏：" + std::move(reason);
        }
        return false;
    }

    bool emitGlobals(size_t end);
    bool emitSheet(size_t sheet, size_t first, size_t& next);

    std::string_view in_;
    const std::vector<ColumnMap>& columns_;
    std::vector<Rec> recs_;
    std::vector<BoundSheet> sheets_;
    size_t globalsEnd_ = 0;  // index of the globals' EOF
    size_t tail_ = SIZE_MAX;  // where zero padding after the last record starts

    int selfSupBook_ = -1;
    struct Xti {
        uint16_t supBook, first, last;
    };
    std::vector<Xti> xti_;
    std::map<size_t, int> filterStart_;  // sheet → first column of its auto-filter range
    bool pivotCaches_ = false;
    bool anyDeletion_ = false;

    std::string out_;
    StreamEdit::Status status_ = StreamEdit::Status::Ok;
    std::string reason_;
};

bool Editor::parseRecords() {
    size_t pos = 0;
    while (pos < in_.size()) {
        const auto* p = reinterpret_cast<const uint8_t*>(in_.data()) + pos;
        const bool fits = in_.size() - pos >= 4 && in_.size() - pos - 4 >= u16(p + 2);
        if (!fits || (u16(p) == 0 && u16(p + 2) == 0 && !recs_.empty() && recs_.back().id == rEof)) {
            // Some writers pad the stream after the last EOF; anything else is damage.
            bool padding = true;
            for (size_t i = pos; i < in_.size() && padding; ++i) padding = in_[i] == 0;
            if (padding) {
                tail_ = pos;
                break;
            }
            if (!fits) return fail("工作簿数据流在偏移 " + std::to_string(pos) + " 处被截断");
        }
        Rec r{u16(p), u16(p + 2), pos};
        recs_.push_back(r);
        pos += 4 + size_t(r.len);
    }
    return true;
}

bool Editor::parseGlobals() {
    if (recs_.empty() || recs_[0].id != rBof || recs_[0].len < 4 || u16(data(recs_[0])) != 0x0600)
        return refuse("只能修改 Excel 97-2003（BIFF8）格式的工作簿，不能修改更早版本格式的工作簿");
    size_t i = 1;
    std::string externSheet;
    bool inExternSheet = false;
    for (; i < recs_.size() && recs_[i].id != rEof; ++i) {
        const Rec& r = recs_[i];
        const uint8_t* d = data(r);
        if (r.id != rContinue) inExternSheet = false;
        switch (r.id) {
        case rFilePass:
            return refuse("工作簿设有密码保护，无法修改");
        case rBof:
            return fail("工作簿全局记录没有结束记录");
        case rBoundSheet: {
            if (r.len < 8) return fail("工作表目录记录过短");
            BoundSheet s;
            s.offset = u32(d);
            s.type = d[5];
            s.recordAt = r.at;
            const size_t cch = d[6];
            const bool high = d[7] & 0x01;
            const size_t n = std::min(cch, (size_t(r.len) - 8) / (high ? 2 : 1));
            if (high) {
                std::u16string u;
                for (size_t k = 0; k < n; ++k) u.push_back(char16_t(u16(d + 8 + 2 * k)));
                office::appendUtf16(s.name, u.data(), u.size());
            } else {
                office::appendLatin1(s.name, d + 8, n);
            }
            sheets_.push_back(std::move(s));
            break;
        }
        case rSupBook:
            if (r.len >= 4 && u16(d + 2) == 0x0401 && selfSupBook_ < 0) {
                // Count SUPBOOKs up to here to know the index of the own one.
                int index = 0;
                for (size_t k = 1; k < i; ++k) index += recs_[k].id == rSupBook;
                selfSupBook_ = index;
            }
            break;
        case rExternSheet:
            externSheet.assign(reinterpret_cast<const char*>(d), r.len);
            inExternSheet = true;
            break;
        case rContinue:
            if (inExternSheet) externSheet.append(reinterpret_cast<const char*>(d), r.len);
            break;
        case rSxStreamId:
            pivotCaches_ = true;
            break;
        default:
            break;
        }
    }
    if (i >= recs_.size()) return fail("工作簿全局记录没有结束记录");
    globalsEnd_ = i;
    if (externSheet.size() >= 2) {
        const auto* d = reinterpret_cast<const uint8_t*>(externSheet.data());
        const size_t n = std::min<size_t>(u16(d), (externSheet.size() - 2) / 6);
        for (size_t k = 0; k < n; ++k) {
            const uint8_t* e = d + 2 + 6 * k;
            xti_.push_back(Xti{u16(e), u16(e + 2), u16(e + 4)});
        }
    }
    // The auto-filter range of each sheet: the built-in name _FilterDatabase.
    for (size_t k = 1; k < globalsEnd_; ++k) {
        const Rec& r = recs_[k];
        if (r.id != rName || r.len < 15) continue;
        const uint8_t* d = data(r);
        const bool builtin = u16(d) & 0x0020;
        const size_t cch = d[3];
        const size_t cce = u16(d + 4);
        const size_t itab = u16(d + 8);
        const size_t nameBytes = 1 + cch * ((d[14] & 0x01) ? 2 : 1);
        if (!builtin || cch != 1 || d[15] != 0x0D || itab == 0) continue;
        const size_t at = 14 + nameBytes;
        if (cce >= 11 && at + 11 <= r.len && ((d[at] & 0x1F) | 0x20) == 0x3B)
            filterStart_[itab - 1] = u16(d + at + 7) & 0x3FFF;
    }
    return true;
}

const ColumnMap* Editor::sheetOf(uint16_t ixti, bool& ambiguous) const {
    if (ixti >= xti_.size()) return nullptr;
    const Xti& x = xti_[ixti];
    if (selfSupBook_ < 0 || x.supBook != selfSupBook_) return nullptr;
    if (x.first >= 0xFFFE || x.last >= 0xFFFE) return nullptr;
    const ColumnMap* found = nullptr;
    bool any = false;
    for (size_t t = x.first; t <= x.last && t < sheets_.size(); ++t) {
        const ColumnMap* m = mapOfSheet(t);
        if (m) any = true;
        if (t == x.first) found = m;
        else if ((m == nullptr) != (found == nullptr) || (m && !(*m == *found))) ambiguous = true;
    }
    return any ? found : nullptr;
}

bool Editor::emitGlobals(size_t end) {
    for (size_t i = 0; i <= end; ++i) {
        const Rec& r = recs_[i];
        const size_t at = out_.size();
        out_.append(bytes(r));
        if (r.id != rName || r.len < 15) continue;
        auto* d = reinterpret_cast<uint8_t*>(out_.data()) + at + 4;
        const size_t cch = d[3];
        const size_t cce = u16(d + 4);
        const size_t start = 14 + 1 + cch * ((d[14] & 0x01) ? 2 : 1);
        if (start + cce > r.len) return fail("名称记录过短");
        FormulaContext ctx = context(nullptr);
        ctx.plainAllowed = false;
        FormulaOutcome outcome;
        std::string why;
        if (!shiftFormula(d + start, cce, ctx, outcome, why)) {
            std::string name;
            if (u16(d) & 0x0020) name = "内置名称";
            else office::appendLatin1(name, d + 15, (d[14] & 0x01) ? 0 : cch);
            return refuse("定义的名称" + quoted(name) + "无法安全地移动：" + why);
        }
    }
    return true;
}


// One worksheet substream from its BOF (index `first`) to its EOF; `next`
// receives the index after the EOF.
bool Editor::emitSheet(size_t sheet, size_t first, size_t& next) {
    const BoundSheet& bs = sheets_[sheet];
    const std::string who = "工作表" + quoted(bs.name);
    const ColumnMap* map = mapOfSheet(sheet);
    const bool edited = map != nullptr;
    const FormulaContext ctx = context(map);

    // Find the sheet's end and look over it first: what it holds decides
    // whether it can be rewritten, and shared and array formulas are needed
    // before the cells that use them.
    size_t end = first + 1;
    int depth = 1;
    struct Shared {
        int r1, r2, c1, c2;
        std::string rgce, extra;
    };
    std::map<std::pair<int, int>, Shared> shared;
    std::map<std::pair<int, int>, bool> arrays;  // base cell → seen
    bool hasUncalced = false;
    uint16_t dt = recs_[first].len >= 4 ? u16(data(recs_[first]) + 2) : 0x10;
    for (; end < recs_.size(); ++end) {
        const Rec& r = recs_[end];
        const uint8_t* d = data(r);
        if (r.id == rBof) {
            if (anyDeletion_) return refuse(who + "含有图表，无法安全地删除列");
            ++depth;
            continue;
        }
        if (r.id == rEof && --depth == 0) break;
        if (r.id == rUncalced) hasUncalced = true;
        if (anyDeletion_ && featureOf(r.id) == "数据透视表") return refuse(who + "含有数据透视表，无法安全地删除列");
        if (!edited) {
            if (anyDeletion_ && r.id == rObj && r.len >= 6 && u16(d) == 0x15) {
                // Objects that cannot link to cells are safe on a sheet that
                // keeps its columns; controls and charts may link anywhere.
                switch (u16(d + 4)) {
                case 0x01: case 0x02: case 0x03: case 0x04: case 0x06: case 0x08: case 0x09:
                case 0x19: case 0x1E:
                    break;
                default:
                    return refuse(who + "含有可能链接到单元格的控件或图表，无法安全地删除列");
                }
            }
            continue;
        }
        switch (r.id) {
        case rShrFmla:
            if (r.len < 10) return fail(who + "的共享公式记录过短");
            {
                Shared s{u16(d), u16(d + 2), d[4], d[5], {}, {}};
                const size_t cce = u16(d + 8);
                if (10 + cce > r.len) return fail(who + "的共享公式记录过短");
                s.rgce.assign(reinterpret_cast<const char*>(d + 10), cce);
                s.extra.assign(reinterpret_cast<const char*>(d + 10 + cce), r.len - 10 - cce);
                shared[{s.r1, s.c1}] = std::move(s);
            }
            break;
        case rArray:
            if (r.len < 14) return fail(who + "的数组公式记录过短");
            if (map->losesColumn(d[4], d[5])) {
                int a = d[4], b = d[5];
                if (map->shrink(a, b))  // partly deleted: its cells would not fit any more
                    return refuse(who + "含有跨越被删除列的数组公式，无法安全地删除列");
            }
            arrays[{u16(d), d[4]}] = true;
            break;
        case rProtect:
            if (r.len >= 2 && u16(d) != 0) return refuse(who + "设有工作表保护，无法删除列");
            break;
        case rMsoDrawing:
            if (isEmptyDrawing(d, r.len)) break;
            return refuse(who + "含有" + featureOf(r.id) + "，无法安全地删除列");
        case rFeatHdr:
            // The options of sheet protection (shared feature type 2) name no
            // cells; tables, ignored errors and smart tags do.
            if (r.len >= 14 && u16(d + 12) == 2) break;
            return refuse(who + "含有" + featureOf(r.id) + "，无法安全地删除列");
        default:
            if (isCellRecord(r.id) || isNeutral(r.id)) break;
            switch (r.id) {
            case rString: case rRow: case rDbCell: case rIndex: case rDimensions: case rColInfo:
            case rMergedCells: case rCondFmt: case rCf: case rDval: case rDv: case rHlink:
            case rHlinkTooltip: case rPane: case rSelection: case rWindow2: case rAutoFilterInfo:
            case rAutoFilter: case rVPageBreaks: case rContinue: case rGcw:
                break;
            default:
                return refuse(who + "含有" + featureOf(r.id) + "，无法安全地删除列");
            }
        }
    }
    if (end >= recs_.size()) return fail(who + "没有结束记录");
    next = end + 1;
    if (anyDeletion_ && (dt == 0x0020 || dt == 0x0040)) {
        // A chart sheet or a macro sheet: their references are not shifted.
        return refuse(who + (dt == 0x0020 ? "是图表工作表" : "是宏表") + "，其中的引用无法安全地移动");
    }
    if (edited && (recs_.size() > end) && filterStart_.count(sheet) == 0) {
        for (size_t i = first; i < end; ++i)
            if (recs_[i].id == rAutoFilter || recs_[i].id == rAutoFilterInfo)
                return refuse(who + "的自动筛选没有对应的筛选区域，无法安全地删除列");
    }

    // ---- emission into `body` (everything after the BOF)
    std::string body;
    bool needsRecalc = false;
    struct RowPos {
        int row;
        size_t at;
    };
    std::vector<RowPos> blockRows;         // ROW records of the current block
    std::vector<RowPos> blockFirstCells;   // first cell of each row in the block
    std::vector<size_t> dbCells;           // positions of DBCELL records
    std::optional<size_t> indexAt, defColWidthAt;
    size_t dvalAt = SIZE_MAX;
    uint32_t dvCount = 0;
    int dropCf = 0;
    bool dropString = false;
    bool frozen = false;
    enum class Prev { Kept, Dropped, Rewritten } prev = Prev::Kept;

    auto begin = [&](uint16_t id, size_t len) -> uint8_t* {
        const size_t at = body.size();
        body.resize(at + 4 + len);
        auto* p = reinterpret_cast<uint8_t*>(body.data()) + at;
        put16(p, id);
        put16(p + 2, unsigned(len));
        return p + 4;
    };
    auto noteCell = [&](int row, size_t at) {
        if (blockFirstCells.empty() || blockFirstCells.back().row != row)
            blockFirstCells.push_back(RowPos{row, at});
    };
    auto emitCell = [&](const Rec& r, int newCol) {
        const size_t at = body.size();
        uint8_t* p = begin(r.id, r.len);
        std::memcpy(p, data(r), r.len);
        put16(p + 2, unsigned(newCol));
        noteCell(u16(data(r)), at);
    };
    auto survivorFrom = [&](int col) {
        for (int c = col; c < kColumns; ++c)
            if (!map->deleted(c)) return map->map(c);
        for (int c = std::min(col, kColumns - 1); c >= 0; --c)
            if (!map->deleted(c)) return map->map(c);
        return 0;
    };
    // A cached formula result standing for "not calculated": an empty string.
    static const uint8_t kNoValue[8] = {3, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    static const uint8_t kRefError[8] = {2, 0, 0x17, 0, 0, 0, 0xFF, 0xFF};
    auto markFormula = [&](uint8_t* f, const FormulaOutcome& o) {
        if (!o.lostCells) return;
        const bool wasString = f[6] == 0 && f[12] == 0xFF && f[13] == 0xFF;
        std::memcpy(f + 6, o.refError ? kRefError : kNoValue, 8);
        put16(f + 14, u16(f + 14) | 0x0001);  // fAlwaysCalc
        if (wasString) dropString = true;
        needsRecalc = true;
    };
    auto formulaFailed = [&](const uint8_t* d, const std::string& why) {
        return refuse(who + "第 " + std::to_string(u16(d) + 1) + " 行第 " + std::to_string((u16(d + 2) & 0xFF) + 1) +
                      " 列的公式无法安全地移动：" + why);
    };

    for (size_t i = first + 1; i < end; ++i) {
        const Rec& r = recs_[i];
        const uint8_t* d = data(r);
        const size_t len = r.len;
        if (r.id == rContinue) {
            if (prev == Prev::Dropped) continue;
            if (prev == Prev::Rewritten && edited) return refuse(who + "含有过长的记录，无法安全地删除列");
            body.append(bytes(r));
            continue;
        }
        if (isCellRecord(r.id)) dropString = false;
        prev = Prev::Kept;

        // Offsets that are recomputed: the same on every sheet.
        if (r.id == rIndex) {
            if (len < 16) return fail(who + "的索引记录过短");
            indexAt = body.size();
            body.append(bytes(r));
            continue;
        }
        if (r.id == rDefColWidth) defColWidthAt = body.size();
        if (r.id == rRow && len >= 16) {
            blockRows.push_back(RowPos{u16(d), body.size()});
        }
        if (r.id == rDbCell) {
            if (len < 4) return fail(who + "的行块记录过短");
            const size_t at = body.size();
            uint8_t* p = begin(r.id, len);
            std::memcpy(p, d, len);
            if (!blockRows.empty()) {
                put32(p, uint32_t(at - blockRows.front().at));
                const size_t entries = (len - 4) / 2;
                size_t prevAt = blockRows.front().at + 20;
                for (size_t k = 0; k < entries && k < blockRows.size(); ++k) {
                    // A row without cells points where its cells would be:
                    // at the first cell of a later row, or at this DBCELL.
                    size_t cellAt = at;
                    for (const RowPos& c : blockFirstCells)
                        if (c.row >= blockRows[k].row) {
                            cellAt = c.at;
                            break;
                        }
                    put16(p + 4 + 2 * k, unsigned(cellAt - prevAt));
                    prevAt = cellAt;
                }
            }
            dbCells.push_back(at);
            blockRows.clear();
            blockFirstCells.clear();
            continue;
        }

        if (r.id == rString) {
            if (dropString) {
                dropString = false;
                prev = Prev::Dropped;
                continue;
            }
            body.append(bytes(r));
            continue;
        }

        if (r.id == rFormula) {
            if (len < 22 || 22 + size_t(u16(d + 20)) > len) return fail(who + "的公式记录过短");
            const int col = u16(d + 2);
            if (edited && map->deleted(col)) {
                dropString = true;
                prev = Prev::Dropped;
                continue;
            }
            const size_t cce = u16(d + 20);
            std::string rgce(reinterpret_cast<const char*>(d + 22), cce);
            std::string extra(reinterpret_cast<const char*>(d + 22 + cce), len - 22 - cce);
            uint16_t grbit = u16(d + 14);
            std::string why;
            if (edited && cce == 5 && uint8_t(rgce[0]) == 0x01) {
                const auto* e = reinterpret_cast<const uint8_t*>(rgce.data()) + 1;
                const int baseRow = u16(e), baseCol = u16(e + 2);
                auto s = shared.find({baseRow, baseCol});
                if (s == shared.end()) {
                    for (auto it = shared.begin(); it != shared.end(); ++it) {
                        const Shared& sh = it->second;
                        if (u16(d) >= sh.r1 && u16(d) <= sh.r2 && col >= sh.c1 && col <= sh.c2 &&
                            baseRow >= sh.r1 && baseRow <= sh.r2 && baseCol >= sh.c1 && baseCol <= sh.c2) {
                            s = it;
                            break;
                        }
                    }
                }
                if (s != shared.end() && !arrays.count({baseRow, baseCol})) {
                    // A cell of a shared formula gets its own formula.
                    rgce = s->second.rgce;
                    extra = s->second.extra;
                    if (!resolveSharedFormula(rgce, u16(d), col, why)) return formulaFailed(d, why);
                    grbit &= ~0x0008;
                } else if (arrays.count({baseRow, baseCol})) {
                    auto* w = reinterpret_cast<uint8_t*>(rgce.data()) + 1;
                    put16(w + 2, unsigned(map->map(baseCol)));
                } else {
                    return formulaFailed(d, "找不到它所属的共享公式或数组公式");
                }
            }
            FormulaOutcome o;
            if (!shiftFormula(reinterpret_cast<uint8_t*>(rgce.data()), rgce.size(), ctx, o, why))
                return formulaFailed(d, why);
            const size_t at = body.size();
            uint8_t* p = begin(rFormula, 22 + rgce.size() + extra.size());
            std::memcpy(p, d, 22);
            put16(p + 2, unsigned(edited ? map->map(col) : col));
            put16(p + 14, grbit);
            put16(p + 20, unsigned(rgce.size()));
            std::memcpy(p + 22, rgce.data(), rgce.size());
            std::memcpy(p + 22 + rgce.size(), extra.data(), extra.size());
            markFormula(p, o);
            noteCell(u16(d), at);
            prev = Prev::Rewritten;
            continue;
        }
        if (r.id == rShrFmla) {
            if (edited) {  // its cells got their own formulas
                prev = Prev::Dropped;
                continue;
            }
            if (len < 10 || 10 + size_t(u16(d + 8)) > len) return fail(who + "的共享公式记录过短");
            const size_t at = body.size();
            body.append(bytes(r));
            auto* p = reinterpret_cast<uint8_t*>(body.data()) + at + 4;
            FormulaOutcome o;
            std::string why;
            if (!shiftFormula(p + 10, u16(d + 8), ctx, o, why)) return formulaFailed(d, why);
            if (o.lostCells) needsRecalc = true;
            prev = Prev::Rewritten;
            continue;
        }
        if (r.id == rArray) {
            if (len < 14 || 14 + size_t(u16(d + 12)) > len) return fail(who + "的数组公式记录过短");
            if (edited && map->deleted(d[4])) {  // wholly inside deleted columns
                prev = Prev::Dropped;
                continue;
            }
            const size_t at = body.size();
            body.append(bytes(r));
            auto* p = reinterpret_cast<uint8_t*>(body.data()) + at + 4;
            if (edited) {
                p[4] = uint8_t(map->map(d[4]));
                p[5] = uint8_t(map->map(d[5]));
            }
            FormulaOutcome o;
            std::string why;
            if (!shiftFormula(p + 14, u16(d + 12), ctx, o, why)) return formulaFailed(d, why);
            if (o.lostCells) needsRecalc = true;
            prev = Prev::Rewritten;
            continue;
        }

        if (!edited) {
            if (isCellRecord(r.id) && len >= 2) noteCell(u16(d), body.size());
            body.append(bytes(r));
            continue;
        }

        // ---- a sheet that loses columns
        switch (r.id) {
        case rNumber: case rLabel: case rLabelSst: case rRk: case rBlank: case rBoolErr: case rRString: {
            if (len < 6) return fail(who + "的单元格记录过短");
            const int col = u16(d + 2);
            if (map->deleted(col)) {
                prev = Prev::Dropped;
                continue;
            }
            emitCell(r, map->map(col));
            break;
        }
        case rMulRk:
        case rMulBlank: {
            const size_t item = r.id == rMulRk ? 6 : 2;
            if (len < 6 || (len - 6) % item != 0) return fail(who + "的多单元格记录长度不对");
            const int row = u16(d), col = u16(d + 2);
            std::vector<size_t> keep;
            for (size_t k = 0; k < (len - 6) / item; ++k)
                if (!map->deleted(col + int(k))) keep.push_back(k);
            if (keep.empty()) {
                prev = Prev::Dropped;
                continue;
            }
            const int newCol = map->map(col + int(keep.front()));
            const size_t at = body.size();
            if (keep.size() == 1) {  // a single cell: RK or BLANK
                uint8_t* p = begin(r.id == rMulRk ? rRk : rBlank, 4 + item);
                put16(p, unsigned(row));
                put16(p + 2, unsigned(newCol));
                std::memcpy(p + 4, d + 4 + item * keep[0], item);
            } else {
                uint8_t* p = begin(r.id, 6 + item * keep.size());
                put16(p, unsigned(row));
                put16(p + 2, unsigned(newCol));
                for (size_t k = 0; k < keep.size(); ++k) std::memcpy(p + 4 + item * k, d + 4 + item * keep[k], item);
                put16(p + 4 + item * keep.size(), unsigned(newCol + int(keep.size()) - 1));
            }
            noteCell(row, at);
            break;
        }
        case rRow:
        case rDimensions: {
            const size_t off = r.id == rRow ? 2 : 8;
            if (len < off + 4) return fail(who + "的行或范围记录过短");
            uint8_t* p = begin(r.id, len);
            std::memcpy(p, d, len);
            int a = u16(d + off), b = int(u16(d + off + 2)) - 1;
            if (b >= a) {
                if (map->shrink(a, b)) {
                    put16(p + off, unsigned(a));
                    put16(p + off + 2, unsigned(b + 1));
                } else {
                    put16(p + off, 0);
                    put16(p + off + 2, 0);
                }
            }
            break;
        }
        case rColInfo: {
            if (len < 10) return fail(who + "的列宽记录过短");
            int a = u16(d), b = u16(d + 2);
            if (!map->shrink(a, b)) {
                prev = Prev::Dropped;
                continue;
            }
            uint8_t* p = begin(r.id, len);
            std::memcpy(p, d, len);
            put16(p, unsigned(a));
            put16(p + 2, unsigned(b));
            break;
        }
        case rMergedCells: {
            if (len < 2) return fail(who + "的合并单元格记录过短");
            const size_t n = std::min<size_t>(u16(d), (len - 2) / 8);
            std::vector<uint8_t> kept;
            size_t count = 0;
            for (size_t k = 0; k < n; ++k) {
                const uint8_t* e = d + 2 + 8 * k;
                int a = u16(e + 4), b = u16(e + 6);
                if (!map->shrink(a, b)) continue;
                if (a == b && u16(e) == u16(e + 2)) continue;  // one cell left: nothing to merge
                uint8_t ref[8];
                std::memcpy(ref, e, 8);
                put16(ref + 4, unsigned(a));
                put16(ref + 6, unsigned(b));
                kept.insert(kept.end(), ref, ref + 8);
                ++count;
            }
            if (count == 0) {
                prev = Prev::Dropped;
                continue;
            }
            uint8_t* p = begin(r.id, 2 + kept.size());
            put16(p, unsigned(count));
            std::memcpy(p + 2, kept.data(), kept.size());
            prev = Prev::Rewritten;
            break;
        }
        case rCondFmt: {
            if (len < 14) return fail(who + "的条件格式记录过短");
            const size_t n = std::min<size_t>(u16(d + 12), (len - 14) / 8);
            std::vector<uint8_t> kept;
            int r1 = 65535, r2 = 0, c1 = 255, c2 = 0;
            for (size_t k = 0; k < n; ++k) {
                const uint8_t* e = d + 14 + 8 * k;
                int a = u16(e + 4), b = u16(e + 6);
                if (!map->shrink(a, b)) continue;
                uint8_t ref[8];
                std::memcpy(ref, e, 8);
                put16(ref + 4, unsigned(a));
                put16(ref + 6, unsigned(b));
                kept.insert(kept.end(), ref, ref + 8);
                r1 = std::min<int>(r1, u16(e));
                r2 = std::max<int>(r2, u16(e + 2));
                c1 = std::min(c1, a);
                c2 = std::max(c2, b);
            }
            if (kept.empty()) {
                dropCf = u16(d);
                prev = Prev::Dropped;
                continue;
            }
            dropCf = 0;
            uint8_t* p = begin(r.id, 14 + kept.size());
            std::memcpy(p, d, 4);
            put16(p + 4, unsigned(r1));
            put16(p + 6, unsigned(r2));
            put16(p + 8, unsigned(c1));
            put16(p + 10, unsigned(c2));
            put16(p + 12, unsigned(kept.size() / 8));
            std::memcpy(p + 14, kept.data(), kept.size());
            prev = Prev::Rewritten;
            break;
        }
        case rCf: {
            if (dropCf > 0) {
                --dropCf;
                prev = Prev::Dropped;
                continue;
            }
            if (len < 6) return fail(who + "的条件格式规则记录过短");
            const size_t cce1 = u16(d + 2), cce2 = u16(d + 4);
            if (6 + cce1 + cce2 > len) return fail(who + "的条件格式规则记录过短");
            const size_t at = body.size();
            body.append(bytes(r));
            auto* p = reinterpret_cast<uint8_t*>(body.data()) + at + 4;
            const size_t f = len - cce1 - cce2;
            FormulaOutcome o;
            std::string why;
            if (!shiftFormula(p + f, cce1, ctx, o, why) || !shiftFormula(p + f + cce1, cce2, ctx, o, why))
                return refuse(who + "的条件格式公式无法安全地移动：" + why);
            prev = Prev::Rewritten;
            break;
        }
        case rDval: {
            if (len < 18) return fail(who + "的数据有效性记录过短");
            if (u32(d + 10) != 0xFFFFFFFFu) return refuse(who + "的数据有效性带有下拉控件，无法安全地删除列");
            dvalAt = body.size();
            dvCount = 0;
            body.append(bytes(r));
            break;
        }
        case rDv: {
            // Four strings, two formulas, then the ranges.
            size_t at = 4;
            bool ok = len >= 4;
            for (int k = 0; k < 4 && ok; ++k) {
                if (at + 3 > len) { ok = false; break; }
                const size_t cch = u16(d + at);
                at += 3 + cch * ((d[at + 2] & 0x01) ? 2 : 1);
            }
            size_t f1 = 0, f2 = 0, cce1 = 0, cce2 = 0;
            if (ok && at + 4 <= len) { cce1 = u16(d + at); f1 = at + 4; at = f1 + cce1; } else ok = false;
            if (ok && at + 4 <= len) { cce2 = u16(d + at); f2 = at + 4; at = f2 + cce2; } else ok = false;
            if (!ok || at + 2 > len) return fail(who + "的数据有效性记录过短");
            const size_t n = std::min<size_t>(u16(d + at), (len - at - 2) / 8);
            std::vector<uint8_t> kept;
            for (size_t k = 0; k < n; ++k) {
                const uint8_t* e = d + at + 2 + 8 * k;
                int a = u16(e + 4), b = u16(e + 6);
                if (!map->shrink(a, b)) continue;
                uint8_t ref[8];
                std::memcpy(ref, e, 8);
                put16(ref + 4, unsigned(a));
                put16(ref + 6, unsigned(b));
                kept.insert(kept.end(), ref, ref + 8);
            }
            if (kept.empty()) {
                prev = Prev::Dropped;
                continue;
            }
            uint8_t* p = begin(r.id, at + 2 + kept.size());
            std::memcpy(p, d, at);
            put16(p + at, unsigned(kept.size() / 8));
            std::memcpy(p + at + 2, kept.data(), kept.size());
            FormulaOutcome o;
            std::string why;
            if (!shiftFormula(p + f1, cce1, ctx, o, why) || !shiftFormula(p + f2, cce2, ctx, o, why))
                return refuse(who + "的数据有效性公式无法安全地移动：" + why);
            ++dvCount;
            prev = Prev::Rewritten;
            break;
        }
        case rHlink:
        case rHlinkTooltip: {
            const size_t off = r.id == rHlink ? 0 : 2;
            if (len < off + 8) return fail(who + "的超链接记录过短");
            int a = u16(d + off + 4), b = u16(d + off + 6);
            if (!map->shrink(a, b)) {
                prev = Prev::Dropped;
                continue;
            }
            uint8_t* p = begin(r.id, len);
            std::memcpy(p, d, len);
            put16(p + off + 4, unsigned(a));
            put16(p + off + 6, unsigned(b));
            prev = Prev::Rewritten;
            break;
        }
        case rWindow2: {
            uint8_t* p = begin(r.id, len);
            std::memcpy(p, d, len);
            if (len >= 6) {
                frozen = u16(d) & 0x0008;
                put16(p + 4, unsigned(survivorFrom(u16(d + 4))));
            }
            break;
        }
        case rPane: {
            uint8_t* p = begin(r.id, len);
            std::memcpy(p, d, len);
            if (len >= 8) {
                if (frozen) {
                    int kept = 0;
                    for (int c = 0; c < int(u16(d)) && c < kColumns; ++c) kept += !map->deleted(c);
                    put16(p, unsigned(kept));
                }
                put16(p + 6, unsigned(survivorFrom(u16(d + 6))));
            }
            break;
        }
        case rSelection: {
            if (len < 9) return fail(who + "的选定区域记录过短");
            uint8_t* p = begin(r.id, len);
            std::memcpy(p, d, len);
            const int active = survivorFrom(u16(d + 3));
            put16(p + 3, unsigned(active));
            const size_t n = std::min<size_t>(u16(d + 7), (len - 9) / 6);
            for (size_t k = 0; k < n; ++k) {
                uint8_t* e = p + 9 + 6 * k;
                int a = e[4], b = e[5];
                if (!map->shrink(a, b)) {
                    put16(e, u16(d + 1));
                    put16(e + 2, u16(d + 1));
                    a = b = active;
                }
                e[4] = uint8_t(a);
                e[5] = uint8_t(std::min(b, 255));
            }
            break;
        }
        case rAutoFilterInfo:
        case rAutoFilter: {
            if (len < 2) return fail(who + "的自动筛选记录过短");
            const int start = filterStart_[sheet];
            if (r.id == rAutoFilterInfo) {
                int a = start, b = start + int(u16(d)) - 1;
                uint8_t* p = begin(r.id, len);
                std::memcpy(p, d, len);
                put16(p, b >= a && map->shrink(a, b) ? unsigned(b - a + 1) : 0u);
                break;
            }
            const int col = start + int(u16(d));
            if (map->deleted(col)) {
                prev = Prev::Dropped;
                continue;
            }
            uint8_t* p = begin(r.id, len);
            std::memcpy(p, d, len);
            put16(p, unsigned(map->map(col) - survivorFrom(start)));
            prev = Prev::Rewritten;
            break;
        }
        case rGcw: {
            // Which columns have the standard width: one bit per column.
            if (len < 34) return fail(who + "的列宽记录过短");
            uint8_t* p = begin(r.id, len);
            std::memcpy(p, d, len);
            std::memset(p + 2, 0, 32);
            for (int c = 0; c < kColumns; ++c) {
                const bool standard = (d[2 + c / 8] >> (c % 8)) & 1;
                // Columns that come in at the right end are new, standard ones.
                const int to = map->deleted(c) ? -1 : map->map(c);
                if (to >= 0 && standard) p[2 + to / 8] |= uint8_t(1 << (to % 8));
            }
            for (int c = kColumns - map->deletedCount(); c < kColumns; ++c) p[2 + c / 8] |= uint8_t(1 << (c % 8));
            break;
        }
        case rVPageBreaks: {
            if (len < 2) return fail(who + "的分页符记录过短");
            const size_t n = std::min<size_t>(u16(d), (len - 2) / 6);
            std::vector<uint8_t> kept;
            int last = -1;
            for (size_t k = 0; k < n; ++k) {
                const uint8_t* e = d + 2 + 6 * k;
                if (map->deleted(u16(e))) continue;
                const int to = map->map(u16(e));
                if (to == last || to == 0) continue;
                last = to;
                uint8_t b[6];
                std::memcpy(b, e, 6);
                put16(b, unsigned(to));
                kept.insert(kept.end(), b, b + 6);
            }
            if (kept.empty()) {
                prev = Prev::Dropped;
                continue;
            }
            uint8_t* p = begin(r.id, 2 + kept.size());
            put16(p, unsigned(kept.size() / 6));
            std::memcpy(p + 2, kept.data(), kept.size());
            break;
        }
        default:
            // Neutral records (the allow-list above) and DEFCOLWIDTH, PROTECT off.
            body.append(bytes(r));
            break;
        }
    }

    // ---- lay the sheet out: BOF, UNCALCED when formulas must be recalculated, body, EOF
    out_.append(bytes(recs_[first]));
    if (needsRecalc && !hasUncalced) {
        static const char kUncalced[6] = {0x5E, 0x00, 0x02, 0x00, 0x00, 0x00};
        out_.append(kUncalced, 6);
    }
    const size_t base = out_.size();
    if (dvalAt != SIZE_MAX) put32(reinterpret_cast<uint8_t*>(body.data()) + dvalAt + 4 + 14, dvCount);
    if (indexAt) {
        auto* p = reinterpret_cast<uint8_t*>(body.data()) + *indexAt + 4;
        const size_t len = u16(p - 2);
        if (defColWidthAt) put32(p + 12, uint32_t(base + *defColWidthAt));
        const size_t n = (len - 16) / 4;
        for (size_t k = 0; k < n && k < dbCells.size(); ++k) put32(p + 16 + 4 * k, uint32_t(base + dbCells[k]));
    }
    out_.append(body);
    out_.append(bytes(recs_[end]));
    return true;
}

StreamEdit Editor::run() {
    StreamEdit result;
    auto finish = [&]() {
        result.status = status_;
        result.reason = reason_;
        if (status_ == StreamEdit::Status::Ok) result.stream = std::move(out_);
        return result;
    };
    if (!parseRecords() || !parseGlobals()) return finish();
    for (size_t i = 0; i < sheets_.size(); ++i) anyDeletion_ = anyDeletion_ || mapOfSheet(i);
    const bool anyDeletion = anyDeletion_;
    if (anyDeletion && pivotCaches_) {
        refuse("工作簿含有数据透视表，无法安全地删除列");
        return finish();
    }
    out_.reserve(in_.size() + in_.size() / 8);
    if (!emitGlobals(globalsEnd_)) return finish();

    // Sheets in stream order; records outside any sheet are kept.
    std::map<size_t, size_t> sheetAt;  // stream position → sheet
    for (size_t i = 0; i < sheets_.size(); ++i) sheetAt[sheets_[i].offset] = i;
    std::vector<size_t> newOffset(sheets_.size(), SIZE_MAX);
    size_t i = globalsEnd_ + 1;
    while (i < recs_.size()) {
        auto s = sheetAt.find(recs_[i].at);
        if (s != sheetAt.end() && recs_[i].id == rBof) {
            newOffset[s->second] = out_.size();
            size_t next = i + 1;
            if (sheets_[s->second].type == 0) {
                if (!emitSheet(s->second, i, next)) return finish();
            } else {
                // Chart sheets, macro sheets, modules: kept, but their
                // references cannot be checked.
                if (anyDeletion) {
                    refuse("工作表" + quoted(sheets_[s->second].name) + "是图表工作表或宏表，其中的引用无法安全地移动");
                    return finish();
                }
                out_.append(bytes(recs_[i]));
            }
            i = next;
            continue;
        }
        out_.append(bytes(recs_[i]));
        ++i;
    }
    for (size_t k = 0; k < sheets_.size(); ++k) {
        if (newOffset[k] == SIZE_MAX) {
            fail("工作表" + quoted(sheets_[k].name) + "的起始位置不是工作表的文件头记录");
            return finish();
        }
        if (columns_.size() > k && !columns_[k].empty() && sheets_[k].type != 0) {
            refuse("工作表" + quoted(sheets_[k].name) + "不是普通工作表");
            return finish();
        }
        // The globals keep their size, so each BOUNDSHEET stays where it was.
        put32(reinterpret_cast<uint8_t*>(out_.data()) + sheets_[k].recordAt + 4, uint32_t(newOffset[k]));
    }
    if (tail_ != SIZE_MAX) out_.append(in_.substr(tail_));
    if (out_.size() > 0xFFFFFFFFu) {
        refuse("删除列后的工作簿超出了 .xls 格式的大小上限");
        return finish();
    }
    return finish();
}

}  // namespace

bool listBoundSheets(std::string_view stream, std::vector<BoundSheet>& sheets, std::string& reason) {
    static const std::vector<ColumnMap> none;
    Editor e(stream, none);
    return e.sheetsOnly(sheets, reason);
}

StreamEdit deleteColumnsInStream(std::string_view stream, const std::vector<ColumnMap>& columns) {
    Editor e(stream, columns);
    return e.run();
}

}  // namespace corrivo::editing::xls

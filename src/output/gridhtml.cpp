#include <QDir>
#include <QHash>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <sys/mman.h>

#include "model/app/bautils.h"
#include "model/expr/atoi.h"
#include "model/objects/binfods.h"
#include "model/objects/binfosheet.h"
#include "model/document/textcodec.h"
#include "model/expr/formatting.h"
#include "model/expr/substitution.h"
#include "model/app/uiservices.h"
#include "model/app/zorvekapp.h"
#include "output/gridbase.h"
#include "output/gridview.h"

namespace {
constexpr double kBarWidth = 150.0;

// The number a cell shows, read past its grouping blanks: "12 345,67" is 12345.
int TextToInt(QString text)
{
    text.remove(QChar(0xA0));
    text.remove(u' ');
    return CAtoi(text);
}

QString HexOf(const QString& color)
{
    return ColorToHex(ParseColor(color));
}

// Page texts are escaped where they go in: cell values come from databases, and the
// mail step later reads the page's pictures.
QString Esc(const QString& text)
{
    for (QChar c : text)
        if (c == u'&' || c == u'<' || c == u'>' || c == u'"')
            return text.toHtmlEscaped();
    return text;
}

QString NoBreak(QString text)
{
    if (text.contains(u' '))
        text.replace(u' ', QStringLiteral("&nbsp;"));
    return text;
}

QString Pixels(double width)
{
    return FormatFixed(width, 0);
}

// A sheet's boolean layout settings, by the number their text holds.
bool SheetFlag(const CBInfoSheet* sheet, const char* key)
{
    return CAtoi(GetPropS(QString::fromLatin1(key), &sheet->m_arProps)) != 0;
}

QString Background(const QString& hex, bool gradient)
{
    if (gradient)
        return QStringLiteral("FILTER: progid:DXImageTransform.Microsoft.Gradient(gradientType=1,"
                              "startColorStr=#") +
            hex + QStringLiteral(",endColorStr=#ffffff)");
    return QStringLiteral("background-color:") + hex;
}

// Even rows a shade off the odd ones. Components above 235 cannot gain 20 and go
// down by 15 instead, as white (255 -> 240) does.
RgbColor EvenRowColor(const RgbColor& odd)
{
    const auto shade = [](int c) { return c > 235 ? c - 15 : c + 20; };
    return RgbColor(shade(odd.red()), shade(odd.green()), shade(odd.blue()));
}

// The digits just before the last "." of `name` (never its first character) replaced
// by `*number`, or by "*" when it is negative; `*number` becomes the old digits' value.
QString ReplaceNumberBeforeDot(const QString& name, int* number)
{
    if (name.isEmpty())
        return QString();
    qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        dot = name.size();
    qsizetype start = dot;
    while (start - 1 > 0 && name[start - 1].isDigit() && name[start - 1].unicode() < 128)
        --start;
    const QString replacement = *number < 0 ? QStringLiteral("*") : QString::number(*number);
    const QString result = name.left(start) + replacement + name.mid(dot);
    *number = CAtoi(QStringView(name).mid(start, dot - start));
    return result;
}

// A picture file of a column; relative names are under the program folder.
QString PicturePath(const CBInfoGCols* column)
{
    QString path = DSetParam(GetPropS(QStringLiteral("SPF"), &column->m_arProps));
    path.replace(u'\\', u'/');
    if (!path.startsWith(u'/'))
        path.prepend(theApp.m_strAppDir);
    return path;
}

// Numbers of the existing pictures of the column's series: files that match the
// name with its number replaced by anything.
void FindPictureRange(CBInfoGCols* column)
{
    int none = -1;
    const QString pattern = ReplaceNumberBeforeDot(PicturePath(column), &none);
    const qsizetype slash = pattern.lastIndexOf(u'/');
    const QString file = pattern.mid(slash + 1);
    const qsizetype star = file.indexOf(u'*');
    const QString prefix = file.left(star);
    const QString suffix = file.mid(star + 1);
    const QString folder = pattern.left(slash + 1);
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (name.size() < prefix.size() + suffix.size() || !name.startsWith(prefix) ||
            !name.endsWith(suffix))
            continue;
        int number = -1;
        ReplaceNumberBeforeDot(folder + name, &number);
        column->m_nMaxPicture = std::max(column->m_nMaxPicture, number);
        column->m_nMinPicture = std::min(column->m_nMinPicture, number);
    }
}

// A large table is written into fresh memory: taken in huge pages where the system
// gives them on request, it faults once every 2 MiB instead of every 4 KiB, a good
// part of writing a page of millions of characters.
void AdviseHugePages(void* data, size_t bytes)
{
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHuge - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(bytes);
#endif
}

// An encoded table is written a piece of this many characters at a time.
constexpr qsizetype kEncodedPiece = 1 << 16;

// What one table needs while its rows are written.
struct TableWriter {
    const CGridBase& grid;
    QString suffix;
    QString images;
    bool kpi = false;
    QString rowClass;
    QString& out;
    // Where `out` goes as it fills, when the table is written encoded, and where that goes.
    QByteArray* encoded = nullptr;
    BAPieceFile* file = nullptr;

    // Moves `out` to `encoded` once it holds a piece, or at the `end` of the table.
    void Flush(bool end = false)
    {
        if (encoded && (end || out.size() >= kEncodedPiece)) {
            AppendCp1251(out, encoded);
            out.resize(0);
            if (file)
                file->Take(encoded);
        }
    }

    QString Text(int row, int column) const { return grid.GetItemText(row, column); }
    void KpiPictureCell(int row, int column, const QString& text);
    void BarCell(const CBInfoGCols* object, const QString& text);
    void PictureCell(const CBInfoGCols* object, const QString& text);
    void PlainCell(int row, int column, const QString& text);
};

void TableWriter::KpiPictureCell(int row, int column, const QString& text)
{
    QString icon;
    if (kpi && column == 1)
        icon = images + QStringLiteral("kpi_icon.gif");
    else if (kpi && column == 7)
        icon = images + QStringLiteral("info.gif");
    if (icon.isEmpty()) {
        // Status and trend run from -1 to 1; the pictures of a graphic from 0 to 2.
        const int n = CAtoi(text);
        out += QStringLiteral("<TD align=center><img src=\"") +
            Esc(images + Text(row, column + 4) + QString::number(qint64(n) + 1)) +
            QStringLiteral(".gif\" alt=\"") + QString::number(n) + QStringLiteral("\">");
    } else if (column == 7) {
        out += QStringLiteral("<TD align=center><img src=\"") + Esc(icon) +
            QStringLiteral("\" alt=\"") + Esc(text) + QStringLiteral("\">");
    } else {
        out += QStringLiteral("<TD align=right>") + Esc(text) + QStringLiteral("&nbsp;<img src=\"") +
            Esc(icon) + QStringLiteral("\"></TD>");
    }
}

// A bar from the column's zero line, red to the left, green to the right. A column
// whose values give no range (all 0, or all the same negative) has empty bars.
void TableWriter::BarCell(const CBInfoGCols* object, const QString& text)
{
    const double min = object->m_nMinValue;
    const double max = object->m_nMaxValue;
    const double range = min < 0 ? max - min : max;
    const double scale = range != 0 ? kBarWidth / range : 0;
    const double v = TextToInt(text);
    const CBInfoProp* positive = FindPropByName(QStringLiteral("BCP"), &object->m_arProps);
    const CBInfoProp* negative = FindPropByName(QStringLiteral("BCN"), &object->m_arProps);
    const QString plus = QStringLiteral("'#") +
        HexOf(positive ? positive->m_strValue : QStringLiteral("0,255,0")) + u'\'';
    const QString minus = QStringLiteral("'#") +
        HexOf(negative ? negative->m_strValue : QStringLiteral("255,0,0")) + u'\'';

    out += QStringLiteral("\n<TD><TABLE cellpadding=0 cellspacing=0 border=0 WIDTH=") +
        Pixels(kBarWidth * 1.4) + QStringLiteral("><TR class=") + rowClass + u'>';
    if (min < 0) {
        if (v < 0)
            out += QStringLiteral("<TD Width=") + Pixels((v - min) * scale) +
                QStringLiteral("></TD><TD bgcolor=") + minus + QStringLiteral(" Width=") +
                Pixels(-v * scale) + QStringLiteral("></TD>");
        else
            out += QStringLiteral("<TD Width=") + Pixels(-min * scale) + QStringLiteral("></TD>");
    }
    if (v >= 0)
        out += QStringLiteral("<TD Width=") + Pixels(v * scale) + QStringLiteral(" bgcolor=") +
            plus + QStringLiteral("></TD>");
    out += QStringLiteral("<TD>&nbsp;") + NoBreak(Esc(text)) +
        QStringLiteral("</TD></TR></TABLE></TD>");
}

// The column's values spread over its picture numbers, smallest to largest. Without
// a picture found, and for 0, the named picture itself; an unknown picture type is
// shown as text and picture.
void TableWriter::PictureCell(const CBInfoGCols* object, const QString& text)
{
    const QString path = PicturePath(object);
    const QString type = GetPropS(QStringLiteral("SPT"), &object->m_arProps);
    if (type == u"GI") {
        out += QStringLiteral("<TD align=center><img src=\"") + Esc(path) +
            QStringLiteral("\" alt=\"") + Esc(text) + QStringLiteral("\">");
        return;
    }
    const qint64 v = TextToInt(text);
    QString picture = path;
    if (v != 0 && object->m_nMinPicture <= object->m_nMaxPicture) {
        const qint64 minValue = object->m_nMinValue;
        const qint64 maxValue = object->m_nMaxValue;
        int number = 0;
        if (maxValue != minValue)
            number = int(object->m_nMinPicture +
                         (v - minValue) * (qint64(object->m_nMaxPicture) - object->m_nMinPicture) /
                             (maxValue - minValue));
        picture = ReplaceNumberBeforeDot(path, &number);
    }
    if (type == u"GPO") {
        out += QStringLiteral("<TD align=center><img src=\"") + Esc(picture) +
            QStringLiteral("\" alt=\"") + Esc(text) + QStringLiteral("\"></TD>");
        return;
    }
    const QString shown = NoBreak(Esc(text));
    if (type == u"GSPT")
        out += QStringLiteral("<TD><img src=\"") + Esc(picture) + QStringLiteral("\">&nbsp;") +
            shown + QStringLiteral("</TD>");
    else
        out += QStringLiteral("<TD align=right>") + shown + QStringLiteral("&nbsp;<img src=\"") +
            Esc(picture) + QStringLiteral("\"></TD>");
}

// Cell texts are written a million times a table: their fixed parts are views whose
// length the compiler counts.
constexpr QStringView kCellOpen = u"<TD>";
constexpr QStringView kCellOpenRight = u"<TD align=right>";
constexpr QStringView kCellClose = u"</TD>";
constexpr QStringView kEmptyCellClose = u"&nbsp;</TD>";
constexpr QStringView kAmp = u"&amp;";
constexpr QStringView kLt = u"&lt;";
constexpr QStringView kGt = u"&gt;";
constexpr QStringView kQuot = u"&quot;";
constexpr QStringView kNbsp = u"&nbsp;";

// The cell's own markup again as the bytes of an encoded page, copied whole.
constexpr std::string_view kCellOpenBytes = "<TD>";
constexpr std::string_view kCellOpenRightBytes = "<TD align=right>";
constexpr std::string_view kCellCloseBytes = "</TD>";
constexpr std::string_view kEmptyCellCloseBytes = "&nbsp;</TD>";
constexpr bool SameMarkup(QStringView text, std::string_view bytes)
{
    if (text.size() != qsizetype(bytes.size()))
        return false;
    for (size_t i = 0; i < bytes.size(); ++i)
        if (text.utf16()[i] != char16_t(bytes[i]))
            return false;
    return true;
}
static_assert(SameMarkup(kCellOpen, kCellOpenBytes) && SameMarkup(kCellOpenRight, kCellOpenRightBytes) &&
              SameMarkup(kCellClose, kCellCloseBytes) && SameMarkup(kEmptyCellClose, kEmptyCellCloseBytes));

// The entity that stands for `c` in a cell, null when `c` stands for itself. Blanks
// become "&nbsp;" only where `noBreak`.
inline QStringView CellEntity(QChar c, bool noBreak)
{
    switch (c.unicode()) {
    case u'&':
        return kAmp;
    case u'<':
        return kLt;
    case u'>':
        return kGt;
    case u'"':
        return kQuot;
    case u' ':
        return noBreak ? kNbsp : QStringView();
    default:
        return QStringView();
    }
}

// Appends `open`, Esc(text) and `close`; blanks become "&nbsp;" where `noBreak` says
// so of the text (asked only of texts that hold a blank). A table has a million of
// these: the room is made once and the characters copied in.
template <typename NoBreak>
void AppendCell(QString& out, QStringView open, QStringView text, NoBreak noBreak, QStringView close)
{
    qsizetype length = open.size() + text.size() + close.size();
    const qsizetype plain = length;
    qsizetype blanks = 0;
    for (const QChar c : text) {
        if (c == u' ')
            ++blanks;
        else if (const QStringView entity = CellEntity(c, false); !entity.isNull())
            length += entity.size() - 1;
    }
    const bool nbsp = blanks > 0 && noBreak(text);
    if (nbsp)
        length += blanks * (kNbsp.size() - 1);
    const qsizetype at = out.size();
    out.resize(at + length);
    QChar* to = out.data() + at;
    const auto copy = [&to](QStringView from) {
        std::copy(from.begin(), from.end(), to);
        to += from.size();
    };
    copy(open);
    if (length == plain) {
        copy(text);
    } else {
        for (const QChar c : text) {
            if (const QStringView entity = CellEntity(c, nbsp); !entity.isNull())
                copy(entity);
            else
                *to++ = c;
        }
    }
    copy(close);
}

// Characters that a cell may have to write otherwise: "&<>\"" and the blank.
constexpr quint64 kCellSpecial =
    (1ull << '&') | (1ull << '<') | (1ull << '>') | (1ull << '"') | (1ull << ' ');

inline QChar* Put(QChar* to, QStringView text)
{
    std::memcpy(static_cast<void*>(to), text.data(), size_t(text.size()) * sizeof(QChar));
    return to + text.size();
}

// The most characters a cell of `text` takes: every character an entity.
inline qsizetype CellRoom(const QString& text)
{
    return kCellOpenRight.size() + text.size() * kQuot.size() + kEmptyCellClose.size();
}

// Whether a cell's text holds markup characters, and whether its blanks become
// no-break spaces: numbers keep their grouping blanks on one line.
struct CellMarks {
    bool markup = false;
    bool nbsp = false;
};

inline CellMarks ScanCell(const QString& text)
{
    bool markup = false;
    bool blank = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 64 && (kCellSpecial >> u) & 1) {
            blank = blank || u == u' ';
            markup = markup || u != u' ';
        }
    }
    return {markup, blank && CAtoi(text) != 0};
}

// What AppendCell writes for a plain cell, at `to`, with room for CellRoom made by
// the caller: a whole row of cells takes one resize of the page instead of one each.
inline QChar* PutPlainCell(QChar* to, bool right, const QString& text)
{
    to = right ? Put(to, kCellOpenRight) : Put(to, kCellOpen);
    if (text.isEmpty())
        return Put(to, kEmptyCellClose);
    const auto [markup, nbsp] = ScanCell(text);
    if (!markup && !nbsp)
        return Put(Put(to, text), kCellClose);
    for (const QChar c : text) {
        if (const QStringView entity = CellEntity(c, nbsp); !entity.isNull())
            to = Put(to, entity);
        else
            *to++ = c;
    }
    return Put(to, kCellClose);
}

// CellRoom and PutPlainCell for an encoded page: the cell's bytes straight from its
// text, as AppendCp1251 makes them of what PutPlainCell writes.
inline qsizetype CellBytesRoom(const QString& text)
{
    return kCellOpenRight.size() + text.size() * std::max(kQuot.size(), kCp1251MostBytes) +
        kEmptyCellClose.size();
}

inline char* PutAscii(char* to, QStringView text)
{
    for (const QChar c : text)
        *to++ = char(c.unicode());
    return to;
}

inline char* PutBytes(char* to, std::string_view bytes)
{
    std::memcpy(to, bytes.data(), bytes.size());
    return to + bytes.size();
}

inline char* PutPlainCellBytes(char* to, bool right, const QString& text)
{
    to = right ? PutBytes(to, kCellOpenRightBytes) : PutBytes(to, kCellOpenBytes);
    if (text.isEmpty())
        return PutBytes(to, kEmptyCellCloseBytes);
    const auto [markup, nbsp] = ScanCell(text);
    if (!markup && !nbsp)
        return PutBytes(PutCp1251(text, to), kCellCloseBytes);
    // Entities are ASCII and never split a pair: the runs between them encode alone.
    qsizetype run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (const QStringView entity = CellEntity(text[i], nbsp); !entity.isNull()) {
            to = PutAscii(PutCp1251(QStringView(text).mid(run, i - run), to), entity);
            run = i + 1;
        }
    }
    return PutBytes(PutCp1251(QStringView(text).mid(run), to), kCellCloseBytes);
}

void TableWriter::PlainCell(int row, int column, const QString& text)
{
    // A row header spans the empty cells below it, which are left out.
    const bool rowHeader = column < grid.GetFixedColumnCount();
    if (rowHeader && row != 0 && text.isEmpty())
        return;
    const bool right = grid.GetItemFormat(row, column) & CGridBase::DT_RIGHT;
    QString header;
    if (rowHeader) {
        header = QStringLiteral("<TD class=sh") + suffix;
        int span = 1;
        while (row != 0 && row + span < grid.GetRowCount() && Text(row + span, column).isEmpty())
            ++span;
        if (span > 1)
            header += QStringLiteral(" rowspan=\"") + QString::number(span) + u'"';
        header += right ? QStringLiteral(" align=right>") : QStringLiteral(">");
    }
    const QStringView open = rowHeader ? QStringView(header) : right ? kCellOpenRight : kCellOpen;
    // Numbers keep their grouping blanks on one line.
    const auto number = [](QStringView t) { return CAtoi(t) != 0; };
    if (text.isEmpty())
        AppendCell(out, open, QStringView(), number, kEmptyCellClose);
    else
        AppendCell(out, open, text, number, kCellClose);
}

// Folder rows of a KPI list: its first path level, then the rest, each when it
// changes from the row before.
struct KpiFolders {
    QString level1;
    QString level2;

    void Write(TableWriter& table, const QString& path, int visible)
    {
        const QString head = QStringLiteral("<TR bgcolor=\"gray\"><TD colspan=\"") +
            QString::number(visible) + QStringLiteral("\" align=\"left\">");
        const QString folder = QStringLiteral("<img src=\"") +
            Esc(table.images + QStringLiteral("folder.gif")) + QStringLiteral("\">&nbsp;");
        const qsizetype slash = path.indexOf(u'\\');
        const QString first = slash < 0 ? path : path.left(slash);
        if (first.compare(level1, Qt::CaseInsensitive) != 0) {
            level1 = first;
            table.out += head + folder + Esc(first) + QStringLiteral("</TD></TR>");
        }
        if (path.indexOf(u'\\', 1) > 0) {
            const QString rest = path.mid(slash + 1);
            if (rest != level2) {
                level2 = rest;
                table.out += head + QStringLiteral("&nbsp;&nbsp;") + folder + Esc(rest) +
                    QStringLiteral("</TD></TR>");
            }
        }
    }
};
}

QString CGridView::MakeCSS(int nSheet) const
{
    if (!m_pGridCtrl)
        return QString();
    const QString suffix = QString::number(nSheet);
    const CGridBase& grid = *m_pGridCtrl;
    const GridDefaultCell& header = grid.GetDefaultCell(true, false);
    const GridDefaultCell& data = grid.GetDefaultCell(false, false);
    const QString headerFont = FontToCss(header.font);
    const QString dataFont = FontToCss(data.font);
    const bool headerGradient = m_pSheet && SheetFlag(m_pSheet, "bGCH");
    const bool dataGradient = m_pSheet && SheetFlag(m_pSheet, "bGCG");
    return QStringLiteral(".sh") + suffix + QStringLiteral(" {border-style:outset; border-width:1; ") +
        Background(ColorToHex(header.back), headerGradient) + QStringLiteral("; ") + headerFont +
        QStringLiteral("}\n.sgo") + suffix + QStringLiteral(" {") +
        Background(ColorToHex(data.back), dataGradient) + QStringLiteral("; ") + dataFont +
        QStringLiteral("}\n.sge") + suffix + QStringLiteral(" {") +
        Background(ColorToHex(EvenRowColor(data.back)), dataGradient) + QStringLiteral("; ") +
        dataFont + QStringLiteral("}\n");
}

void CGridView::MakeHTML(QString* strOut, bool bKPI, qsizetype position)
{
    WriteTable(strOut, nullptr, nullptr, bKPI, position);
}

void CGridView::MakeHTML(QByteArray* page, bool bKPI, qsizetype position, BAPieceFile* file)
{
    QString piece;
    WriteTable(&piece, page, file, bKPI, position);
}

void CGridView::WriteTable(QString* strOut, QByteArray* encoded, BAPieceFile* file, bool bKPI,
                           qsizetype position)
{
    if (!m_pGridCtrl) {
        Ui().MessageBox(QStringLiteral("CGridView::MakeHTML: m_pGridCtrl is NULL!"));
        return;
    }
    const CGridBase& grid = *m_pGridCtrl;
    const int columns = grid.GetColumnCount();
    const int rows = grid.GetRowCount();
    if (columns == 0 || rows == 0 || !m_pSheet)
        return;
    const CBInfoDS* ds = m_pSheet->GetDS();
    const bool kpiSource = ds && ds->m_propType.m_strValue == u"KPI";
    const int fixedRows = grid.GetFixedRowCount();
    const int fixedColumns = grid.GetFixedColumnCount();

    // Column objects that change how a column is drawn, with their value and picture
    // ranges measured afresh.
    QHash<int, CBInfoGCols*> objects;
    for (CBInfoGCols* object : m_pSheet->m_arGCols) {
        if (object->m_propType.m_strValue == u"DEF")
            continue;
        const qsizetype underscore = object->m_strColID.indexOf(u'_');
        const int n = underscore < 0 ? 0 : CAtoi(QStringView(object->m_strColID).mid(underscore + 1));
        objects.insert(n, object);
        object->m_nMinValue = object->m_nMinPicture = 2147483647;
        object->m_nMaxValue = object->m_nMaxPicture = -2147483647;
        for (int r = fixedRows; r < rows; ++r) {
            const int value = TextToInt(grid.GetItemText(r, n));
            object->m_nMaxValue = std::max(object->m_nMaxValue, value);
            object->m_nMinValue = std::min(object->m_nMinValue, value);
        }
        if (!GetPropS(QStringLiteral("SPF"), &object->m_arProps).isEmpty())
            FindPictureRange(object);
    }

    // Searched only when not given: a page of 100,000 grids would search for each.
    qsizetype index = position >= 0 ? position : theApp.m_arSheets.indexOf(m_pSheet);
    if (index < 0)
        index = theApp.m_arSheets.size();
    // Written straight into the caller's text, which is the page: no copy of a large table.
    // Room for the texts and the widest cell and row tags, so that a large table is
    // never moved while it grows; at least doubled when it grows, so that a page of
    // 100,000 small tables is not copied whole for each of them. An encoded page grows
    // in place by itself, and measuring its texts would format every cell once more.
    if (encoded) {
        strOut->reserve(kEncodedPiece * 2);
    } else {
        const qsizetype texts = grid.GetTextSize();
        const qsizetype room = texts + texts / 8 + qsizetype(rows) * (columns * 21 + 24) + 1024;
        if (strOut->size() + room > strOut->capacity()) {
            strOut->reserve(std::max(strOut->size() + room, strOut->capacity() * 2));
            AdviseHugePages(strOut->data(), size_t(strOut->capacity()) * sizeof(QChar));
        }
    }
    TableWriter table{grid, QString::number(index),
                      bKPI ? theApp.m_strAppDir + QStringLiteral("Images/") : QString(), bKPI,
                      QString(), *strOut, encoded, file};
    const int shownColumns = bKPI ? columns - 1 : columns;

    const QString border = GetPropS(QStringLiteral("bTB"), &m_pSheet->m_arProps);
    table.out += QStringLiteral("<TABLE id=ZorvekSheet") + table.suffix + u' ' +
        (border.isEmpty()
             ? QStringLiteral("border=1")
             : QStringLiteral("border=") + QString::number(CAtoi(border)) +
                 QStringLiteral(" cellspacing=0 cellpadding=5 ")) +
        QStringLiteral(" class=sgo") + table.suffix + QStringLiteral(">\n");
    const QString title = GetPropS(QStringLiteral("Title"), &m_pSheet->m_arProps);
    if (!title.isEmpty())
        table.out += QStringLiteral("<CAPTION class=sh") + table.suffix + u'>' +
            Esc(DSetParam(title)) + QStringLiteral("</CAPTION>\n");

    for (int r = 0; r < fixedRows; ++r) {
        table.out += QStringLiteral("<TR>");
        for (int c = 0; c < shownColumns; ++c) {
            if (grid.IsColumnHidden(c))
                continue;
            const QString& text = grid.GetItemText(r, c);
            QString attributes;
            if (c >= fixedColumns && c != 0) {
                // A column header spans the empty cells to its right.
                if (text.isEmpty())
                    continue;
                int span = 1;
                while (c + span < columns && grid.GetItemText(r, c + span).isEmpty())
                    ++span;
                if (span > 1)
                    attributes = QStringLiteral(" colspan=\"") + QString::number(span) + u'"';
            }
            table.out += QStringLiteral("<TD class=sh") + table.suffix + attributes + u'>' +
                Esc(text) + QStringLiteral("</TD>");
        }
        table.out += QStringLiteral("</TR>\n");
    }

    int visible = 0;
    for (int c = 0; c < columns; ++c)
        if (!grid.IsColumnHidden(c))
            ++visible;
    // How each column's cells are drawn, the same on every row.
    enum class CellKind { Hidden, Kpi, Bar, Picture, Plain };
    struct ColumnPlan {
        CellKind kind;
        const CBInfoGCols* object;
    };
    QList<ColumnPlan> plan;
    plan.reserve(shownColumns);
    for (int c = 0; c < shownColumns; ++c) {
        const CBInfoGCols* object = bKPI ? nullptr : objects.value(c);
        const QString type = object ? object->m_propType.m_strValue : QString();
        CellKind kind = CellKind::Plain;
        if (grid.IsColumnHidden(c))
            kind = CellKind::Hidden;
        else if (type == u"KP" || (bKPI && (c == 1 || c == 4 || c == 5 || c == 7)))
            kind = CellKind::Kpi;
        else if (type == u"BT")
            kind = CellKind::Bar;
        else if (object && !GetPropS(QStringLiteral("SPF"), &object->m_arProps).isEmpty())
            kind = CellKind::Picture;
        plan.append({kind, object});
    }
    const QString odd = QStringLiteral("sgo") + table.suffix;
    const QString even = QStringLiteral("sge") + table.suffix;
    const QString oddRow = QStringLiteral("<TR class=") + odd + u'>';
    const QString evenRow = QStringLiteral("<TR class=") + even + u'>';
    table.rowClass = odd;
    KpiFolders folders;
    // Rows of plain cells alone, the tables of most queries, are written straight
    // into room made once a row.
    const bool plainRows = !kpiSource && fixedColumns == 0 &&
        std::all_of(plan.cbegin(), plan.cend(), [](const ColumnPlan& column) {
            return column.kind == CellKind::Plain || column.kind == CellKind::Hidden;
        });
    QList<GridCell> rowCells(columns);
    const GridCell* cells = rowCells.constData();
    // An encoded page takes these rows as bytes, after what the table holds so far.
    if (plainRows)
        table.Flush(true);
    for (int r = fixedRows; plainRows && r < rows; ++r) {
        table.rowClass = table.rowClass == odd ? even : odd;
        const QString& rowTag = table.rowClass == odd ? oddRow : evenRow;
        grid.GetRowCells(r, rowCells.data());
        if (encoded) {
            qsizetype room = rowTag.size() + 8;
            for (int c = 0; c < shownColumns; ++c)
                room += CellBytesRoom(cells[c].text);
            const qsizetype at = encoded->size();
            encoded->resize(at + room);
            char* to = PutAscii(encoded->data() + at, rowTag);
            for (int c = 0; c < shownColumns; ++c) {
                if (plan[c].kind != CellKind::Hidden)
                    to = PutPlainCellBytes(to, cells[c].format & CGridBase::DT_RIGHT, cells[c].text);
            }
            to = PutAscii(to, u"</TR>\n");
            encoded->resize(to - encoded->data());
            if (file)
                file->Take(encoded);
            continue;
        }
        qsizetype room = rowTag.size() + 8;
        for (int c = 0; c < shownColumns; ++c)
            room += CellRoom(cells[c].text);
        QString& out = table.out;
        const qsizetype at = out.size();
        out.resize(at + room);
        QChar* to = Put(out.data() + at, rowTag);
        for (int c = 0; c < shownColumns; ++c) {
            if (plan[c].kind != CellKind::Hidden)
                to = PutPlainCell(to, cells[c].format & CGridBase::DT_RIGHT, cells[c].text);
        }
        to = Put(to, u"</TR>\n");
        out.resize(to - out.data());
        table.Flush();
    }
    for (int r = plainRows ? rows : fixedRows; r < rows; ++r) {
        table.rowClass = table.rowClass == odd ? even : odd;
        if (kpiSource)
            folders.Write(table, grid.GetItemText(r, 0), visible);
        table.out.append(table.rowClass == odd ? oddRow : evenRow);
        for (int c = 0; c < shownColumns; ++c) {
            const ColumnPlan& column = plan[c];
            const QString& text = grid.GetItemText(r, c);
            switch (column.kind) {
            case CellKind::Hidden:
                break;
            case CellKind::Kpi:
                table.KpiPictureCell(r, c, text);
                break;
            case CellKind::Bar:
                table.BarCell(column.object, text);
                break;
            case CellKind::Picture:
                table.PictureCell(column.object, text);
                break;
            case CellKind::Plain:
                table.PlainCell(r, c, text);
                break;
            }
        }
        table.out.append(u"</TR>\n");
        table.Flush();
    }
    table.out += QStringLiteral("</TABLE>\n");
    table.Flush(true);
}

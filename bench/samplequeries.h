#pragma once
// The sample report's queries with its parameter values filled in: what `sqlite3` runs
// beside the program in the benchmarks of the sample; and the sample without its chart.

#include <QByteArray>

// Its three grid sheets.
inline constexpr const char* kSampleGridQueries = R"(
SELECT r.region, SUM(s.quantity), ROUND(SUM(s.amount), 2), ROUND(SUM(s.amount - s.cost), 2),
       ROUND(100.0 * SUM(s.amount - s.cost) / SUM(s.amount), 1)
FROM sales s JOIN regions r USING (region_id) JOIN months m USING (month_id)
WHERE m.year = 2024 GROUP BY r.region ORDER BY 3 DESC;
SELECT p.category, p.product, SUM(s.quantity), ROUND(SUM(s.amount), 2)
FROM sales s JOIN regions r USING (region_id) JOIN products p USING (product_id)
JOIN months m USING (month_id) WHERE m.year = 2024 AND r.region = 'North'
GROUP BY p.category, p.product ORDER BY 4 DESC;
SELECT m.month_name || ' ' || m.year, SUM(s.quantity), ROUND(SUM(s.amount), 2)
FROM sales s JOIN months m USING (month_id)
WHERE m.month_start <= '2024-12-31' AND m.month_start > date('2024-12-31', '-12 months')
GROUP BY m.month_id ORDER BY m.month_id;
)";

// Its chart sheet.
inline constexpr const char* kSampleChartQuery = R"(
SELECT m.month_name || ' ' || m.year, ROUND(SUM(s.amount), 2)
FROM sales s JOIN months m USING (month_id)
WHERE m.month_start <= '2024-12-31' AND m.month_start > date('2024-12-31', '-12 months')
GROUP BY m.month_id ORDER BY m.month_id;
)";

// The sample document `text` without its chart sheet: the report's grid road alone.
// Empty when there is no chart sheet.
inline QByteArray SampleWithoutChart(QByteArray text)
{
    const qsizetype chart = text.indexOf("<tpVW>CHART</tpVW>");
    const qsizetype start = chart < 0 ? -1 : text.lastIndexOf("<SHEET>", chart);
    const qsizetype end = chart < 0 ? -1 : text.indexOf("</SHEET>", chart);
    if (start < 0 || end < 0)
        return {};
    return text.remove(start, end + qsizetype(sizeof "</SHEET>") - 1 - start);
}

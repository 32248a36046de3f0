/*
 * Looks up a chart's titles and legends by exact, case-sensitive name with a linear scan in which
 * the first match wins. The Find functions leave the chart unchanged and may return nullptr. Title
 * and Legend build on them and append a default entry carrying the name, so merely asking for one
 * can add it.
 */
#include "display/knChart.h"

knChartTitle* knChart::FindTitle(const std::string& name) {
  for (knChartTitle& t : titles)
    if (t.name == name) return &t;
  return nullptr;
}

const knChartTitle* knChart::FindTitle(const std::string& name) const {
  for (const knChartTitle& t : titles)
    if (t.name == name) return &t;
  return nullptr;
}

knChartLegend* knChart::FindLegend(const std::string& name) {
  for (knChartLegend& l : legends)
    if (l.name == name) return &l;
  return nullptr;
}

const knChartLegend* knChart::FindLegend(const std::string& name) const {
  for (const knChartLegend& l : legends)
    if (l.name == name) return &l;
  return nullptr;
}

knChartTitle& knChart::Title(const std::string& name) {
  if (knChartTitle* t = FindTitle(name)) return *t;
  titles.push_back(knChartTitle{});
  titles.back().name = name;
  return titles.back();
}

knChartLegend& knChart::Legend(const std::string& name) {
  if (knChartLegend* l = FindLegend(name)) return *l;
  legends.push_back(knChartLegend{});
  legends.back().name = name;
  return legends.back();
}

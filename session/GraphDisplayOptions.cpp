/*
 * Keeps graph settings in three lists indexed by id and moves them to and from the output file.
 * Numeric options share one storage type, and the typed accessors convert on the way in and out.
 * Construction marks the registry options as unset and lets SetUninitializedToDefaults fill them.
 * Read and Write must agree on the order: registry options, plain options, texts. Ranges are
 * checked while reading, not in the setters.
 */
#include "session/GraphDisplayOptions.h"

#include <cmath>
#include <limits>

#include "core/KnCallpath.h"
#include "core/KnException.h"
#include "core/KnIO_File.h"
#include "session/knDisplayOptionRanges.h"
#include "session/knRecordReader.h"
#include "session/knSessionTools.h"

namespace {

const char kClass[] = "GraphDisplayOptions";

// Class defaults of the registry options, applied to unset values.
// -16776961 is ARGB FF0000FF, opaque blue.
const int32_t kRegistryClassDefaults[GraphDisplayOptions::GR_NUM_OPTIONS] = {
    0, 1, 6, 1, 1, 1, 2, 2, 1, 0, 0, -16776961, 1, 4, 0, 0, 10, 8, 6, 2, 0, 0, 1};

// Starting values of the plain options.
const double kPlainStartValues[GraphDisplayOptions::GO_NUM_OPTIONS] = {
    0.0, 0.0, 1.0, 0.0, 0.0, 0.1, 0, 0, 0, 0, -1, -1, 0, 45, 0.0, 0.0, 10.0, 8.0, 8.0};

const char kDefaultFont[] = "Segoe UI";

}  // namespace

const KnString GraphDisplayOptions::gvsGraphDisplayOptionsName[GR_NUM_OPTIONS] = {
    "Color",          "Symbol",          "Symbol Size",           "Show Grid",
    "Line Width",     "Show Legend",     "Legend Prec",           "Comp Symbol",
    "Show APC Ranges", "Legend Location", "Trendknot Labels",     "Single Color",
    "APC Segment Precision", "CR Estimate Precision", "Legend X", "Legend Y",
    "Font Title Size", "Font Footnote Size", "Font Legend Size",  "",
    "",               "",                "" };

// SetUninitializedToDefaults uses kRegistryClassDefaults, not this table, and the two differ:
// GR_COMP_SYMBOL is 3 here and 2 there.
const int32_t GraphDisplayOptions::gviGraphDisplayOptionsDefaults[GR_NUM_OPTIONS] = {
    0, 1, 6, 1, 1, 1, 2, 3, 1, 0, 0, 1, 1, 4, -1, -1, 10, 8, 8, 0, 0, 0, 0};

GraphDisplayOptions::GraphDisplayOptions()
    : options(GO_NUM_OPTIONS, 0, 0.0), registryOptions(GR_NUM_OPTIONS, 0, UNSET), strings(GS_NUM_STRINGS, 0, KnString()) {
  SetUninitializedToDefaults();
  for (int32_t id = GS_TITLE_FONT; id <= GS_LEGEND_FONT; ++id) {
    if (strings[id].GetIsEmpty()) strings[id] = kDefaultFont;
  }
  for (int32_t id = 0; id < GO_NUM_OPTIONS; ++id) options[id] = kPlainStartValues[id];
}

// The enum type selects the overload, so the casts in the callers matter: id 9 is a boolean as
// GO_Y_FROM_ZERO but an integer as GR_LEGEND_LOCATION.
bool GraphDisplayOptions::IsBoolOption(RegistryOption id) {
  return id == GR_SHOW_GRID || id == GR_SHOW_LEGEND || id == GR_SHOW_APC_RANGES || id == GR_TRENDKNOT_LABELS ||
         id == GR_SHOW_AAPC_LEGEND || id == GR_SHOW_AAPC_RANGES;
}

bool GraphDisplayOptions::IsBoolOption(Option id) {
  return id == GO_LOG_Y_AXIS || id == GO_Y_FROM_ZERO || id == GO_CUSTOM_X_LABELS;
}

bool GraphDisplayOptions::GetBool(int32_t id) const {
  // An id outside the list matches no boolean option, so 19 raises this error before the vector is
  // indexed.
  if (!IsBoolOption(static_cast<Option>(id)))
    KnException::Generatef("Non-Boolean Graph Display Option %d received by function", kClass, id);
  // Exactly 1.0 counts as true; a 2.0 stored through SetDouble reads as false.
  return options[static_cast<uint32_t>(id)] == 1.0;
}

double GraphDisplayOptions::GetDouble(int32_t id) const { return options[static_cast<uint32_t>(id)]; }

// The fraction is lost: the starting GO_Y_STEP of 0.1 reads as 0, so fractional options need
// GetDouble.
int32_t GraphDisplayOptions::GetInt(int32_t id) const { return TruncateToInt(options[static_cast<uint32_t>(id)]); }

void GraphDisplayOptions::SetBool(int32_t id, bool value) {
  if (!IsBoolOption(static_cast<Option>(id)))
    KnException::Generatef("Non-Boolean Graph Display Option %d received by function", kClass, id);
  options.PutElement(value ? 1.0 : 0.0, static_cast<uint32_t>(id));
}

void GraphDisplayOptions::SetDouble(int32_t id, double value) { options.PutElement(value, static_cast<uint32_t>(id)); }

void GraphDisplayOptions::SetInt(int32_t id, int32_t value) {
  options.PutElement(static_cast<double>(value), static_cast<uint32_t>(id));
}

bool GraphDisplayOptions::GetRegBool(int32_t id) const {
  if (!IsBoolOption(static_cast<RegistryOption>(id)))
    KnException::Generatef("Non-Boolean Registered Graph Display Option %d received by function", kClass, id);
  return registryOptions[static_cast<uint32_t>(id)] == 1.0;
}

int32_t GraphDisplayOptions::GetRegInt(int32_t id) const {
  return TruncateToInt(registryOptions[static_cast<uint32_t>(id)]);
}

void GraphDisplayOptions::SetRegBool(int32_t id, bool value) {
  if (!IsBoolOption(static_cast<RegistryOption>(id)))
    KnException::Generatef("Non-Boolean Graph Display Option %d received by function", kClass, id);
  registryOptions.PutElement(value ? 1.0 : 0.0, static_cast<uint32_t>(id));
}

// The value 9999 equals UNSET, so storing it marks the option as unset and the next
// SetUninitializedToDefaults replaces it.
void GraphDisplayOptions::SetRegInt(int32_t id, int32_t value) {
  registryOptions.PutElement(static_cast<double>(value), static_cast<uint32_t>(id));
}

KnString GraphDisplayOptions::GetString(int32_t id) const { return strings[static_cast<uint32_t>(id)]; }

void GraphDisplayOptions::SetString(int32_t id, const KnString& value) {
  strings.PutElement(value, static_cast<uint32_t>(id));
}

void GraphDisplayOptions::SetUninitializedToDefaults() {
  KnWithCallpath("SetUninitializedToDefaults()", kClass, [&] {
    const int32_t count = static_cast<int32_t>(registryOptions.GetNumElements());
    for (int32_t id = 0; id < count; ++id) {
      if (registryOptions[id] != UNSET) continue;
      // The loop follows the actual size of the public list, which may have been changed. This
      // check keeps an unset entry beyond the 23 defaults from indexing past the table; an entry
      // that is set has already been skipped.
      if (id >= GR_NUM_OPTIONS)
        KnException::Generatef("Graph Display Registry Option %d has no initialization value.", kClass, id);
      if (IsBoolOption(static_cast<RegistryOption>(id)))
        SetRegBool(id, kRegistryClassDefaults[id] != 0);
      else
        SetRegInt(id, kRegistryClassDefaults[id]);
    }
  });
}

void GraphDisplayOptions::Read(KnIO_File* pIO) {
  KnWithCallpath("Read()", kClass, [&] {
    knRecordReader reader(pIO);
    // The 8 is the size in bytes of one stored Double. A smaller count is accepted: with 19, ids
    // 19 to 22 stay as they were.
    const int32_t numRegistry = reader.ReadShortCountAtMost(8, GR_NUM_OPTIONS, "registry graph options", kClass);
    knDisplayOptionRanges::ReadChecked(pIO, knDisplayOptionRanges::GRAPH_REGISTRY_OPTIONS, registryOptions,
                                       numRegistry, kClass);
    // The lists are filled in place, so an error from here on leaves the registry options already
    // changed.
    const int32_t numPlain = reader.ReadShortCountAtMost(8, GO_NUM_OPTIONS, "graph options", kClass);
    knDisplayOptionRanges::ReadChecked(pIO, knDisplayOptionRanges::GRAPH_OPTIONS, options, numPlain, kClass);
    // A counted text takes at least its 4-byte length.
    const int32_t numStrings = reader.ReadShortCountAtMost(4, GS_NUM_STRINGS, "graph texts", kClass);
    for (int32_t id = 0; id < numStrings; ++id) pIO->ReadCString(strings[id]);
  });
}

void GraphDisplayOptions::Write(KnIO_File* pIO) const {
  KnWithCallpath("Write()", kClass, [&] {
    // The counts written are the constants, not the vectors' sizes, so each list must hold at
    // least that many entries.
    pIO->WriteShort(GR_NUM_OPTIONS);
    for (int32_t id = 0; id < GR_NUM_OPTIONS; ++id) pIO->WriteDouble(registryOptions[id]);
    pIO->WriteShort(GO_NUM_OPTIONS);
    for (int32_t id = 0; id < GO_NUM_OPTIONS; ++id) pIO->WriteDouble(options[id]);
    pIO->WriteShort(GS_NUM_STRINGS);
    // The stored length includes the NUL: "Segoe UI" takes 4 + 9 = 13 bytes, an empty text 4 + 1 =
    // 5.
    for (int32_t id = 0; id < GS_NUM_STRINGS; ++id) pIO->WriteCString(strings[id].GetCString());
  });
}

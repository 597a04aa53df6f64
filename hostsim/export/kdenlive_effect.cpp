// The Kdenlive effect description, parameter by parameter.
#include "export/kdenlive_effect.h"

#include <cstdio>
#include <sstream>

#include "embed/filter_params.h"
#include "embed/filter_values.h"
#include "project/values.h"
#include "support/markup_text.h"

namespace hostsim {

namespace {

void nameAndComment(std::ostringstream& x, const FilterParam& p) {
    x << "    <name>" << markupEscaped(p.name) << "</name>\n"
      << "    <comment>" << markupEscaped(p.explanation) << "</comment>\n"
      << "  </parameter>\n";
}

// Kdenlive shows a slider's MLT value v as v * factor (it reads no offset): a range from 0 shows in
// the control's own units, with factor hi; one from below 0 cannot, and shows v itself, 0 to 1,
// its comment saying what that stands for. Either way the default is the MLT value.
void slider(std::ostringstream& x, const FilterParam& p) {
    const PF_FloatSliderDef& f = p.control->def.u.fs_d;
    const bool fromZero = f.valid_min == 0;
    const double factor = fromZero ? double(f.valid_max) : 1.0;
    x << "  <parameter type=\"constant\" name=\"" << markupEscaped(p.name) << "\" default=\""
      << formatNumber(defaultFilterValue(p).x) << "\" min=\"0\" max=\"" << formatNumber(factor) << "\" factor=\""
      << formatNumber(factor) << "\" decimals=\"" << (fromZero ? f.precision : 4) << "\">\n";
}

void popup(std::ostringstream& x, const FilterParam& p) {
    const Control& c = *p.control;
    std::string values, shown;
    for (std::size_t k = 0; k < c.choiceList.size(); ++k) {
        if (k) {
            values += ';';
            shown += ',';
        }
        values += formatNumber(choiceValue(int(k) + 1, c.choiceList.size()));
        shown += c.choiceList[k];
    }
    // The choices' names are an element of their own: Kdenlive shows the values where they are an
    // attribute.
    x << "  <parameter type=\"list\" name=\"" << markupEscaped(p.name) << "\" default=\""
      << formatNumber(choiceValue(c.def.u.pd.dephault, c.choiceList.size())) << "\" paramlist=\"" << values << "\">\n"
      << "    <paramlistdisplay>" << markupEscaped(shown) << "</paramlistdisplay>\n";
}

void color(std::ostringstream& x, const FilterParam& p) {
    const PF_Pixel d = p.control->def.u.cd.dephault;
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%02x%02x%02x%02x", d.red, d.green, d.blue, d.alpha);
    x << "  <parameter type=\"color\" name=\"" << markupEscaped(p.name) << "\" default=\"" << hex << "\">\n";
}

}  // namespace

std::string kdenliveEffect(const std::vector<Control>& controls) {
    std::ostringstream x;
    x << "<!DOCTYPE kpartgui>\n"
      << "<!-- Written by spanlet-host from the module's controls (its kdenlive-effect option); install as "
         "share/kdenlive/effects/spanlet.xml. -->\n"
      << "<effect tag=\"frei0r.spanlet\" id=\"frei0r.spanlet\">\n"
      << "  <name>Spanlet</name>\n"
      << "  <description>Stroked curves from a Start to an End point: Line, Arc or Pipe, with fans, "
         "strokes, gradients, dashes and trim paths; or a spanlet project, keyframes and all</description>\n"
      << "  <author>The Spanlet developers</author>\n";
    for (const FilterParam& p : filterParams(controls)) {
        if (p.kind == FilterParamKind::Position) continue;
        if (p.kind == FilterParamKind::Text) {
            x << "  <parameter type=\"url\" name=\"" << p.name << "\" default=\"\" filter=\"Spanlet projects (*.json)\">\n";
        } else if (p.kind == FilterParamKind::Switch) {
            x << "  <parameter type=\"bool\" name=\"" << markupEscaped(p.name) << "\" default=\""
              << (p.control->def.u.bd.dephault ? 1 : 0) << "\">\n";
        } else if (p.kind == FilterParamKind::Color) {
            color(x, p);
        } else if (p.control->type == ControlType::Popup) {
            popup(x, p);
        } else {
            slider(x, p);
        }
        nameAndComment(x, p);
    }
    x << "</effect>\n";
    return x.str();
}

}  // namespace hostsim

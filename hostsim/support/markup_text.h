// Text inside HTML or XML: the characters markup reads written as references.
#pragma once

#include <string>

namespace hostsim {

// text with &, <, >, " and ' written as &amp; &lt; &gt; &quot; &#39;, fit for an element's text or
// an attribute in either quote, in HTML and XML alike.
std::string markupEscaped(const std::string& text);

}  // namespace hostsim

#pragma once
// The inline markup of skin texts, turned into Qt rich text.
//
//   <n>            line break (a new paragraph)
//   <y N>          the current line starts N pixels lower (used right after <n>)
//   <c #rrggbb>    colour until </c>
//   <b> <u> <i>    bold, underline, italic until </b> </u> </i>
//   "\n"           line break, as <n>
// Every other character, including a '<' that opens no known tag, is shown as written.
// Unclosed tags end with the text; a stray closing tag is ignored.

#include <QString>

namespace nimbus::skin {

QString MarkupToRichText(const QString& markup);

// The text without any markup: what a reader of the label sees, without colours.
QString MarkupToPlainText(const QString& markup);

}  // namespace nimbus::skin

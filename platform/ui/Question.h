#pragma once

#include <QString>
#include <functional>

namespace ui {

// Where a control asks the operator a yes-or-no question (the grid's "delete this row?"): the
// host's message dialog. Without one installed every question is answered no, so that nothing is
// done that the operator did not agree to.
using QuestionDisplay = std::function<bool(const QString &question)>;
void setQuestionDisplay(QuestionDisplay display);
bool ask(const QString &question);

} // namespace ui

/*
 * Passes a yes-or-no question to one replaceable callback, kept in a function-local static that is
 * built on first use.
 */
#include "platform/ui/Question.h"

namespace ui {

static QuestionDisplay &display()
{
    static QuestionDisplay d;
    return d;
}

void setQuestionDisplay(QuestionDisplay d)
{
    display() = std::move(d);
}

bool ask(const QString &question)
{
    return display() && display()(question);
}

} // namespace ui

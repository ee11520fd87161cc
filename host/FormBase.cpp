#include "FormBase.h"

#include "FormLoader.h"

#include <QVBoxLayout>

namespace host {

void FormBase::loadScreen(QWidget *window, const QString &screenCode, const QString &layoutFile,
                          const QString &messagesFile)
{
    msgPadrao.loadFromFile(screenResource(screenCode, messagesFile));
    QWidget *root = FormLoader::load(screenResource(screenCode, layoutFile), window);
    window->setObjectName(root->objectName());
    window->setWindowTitle(root->windowTitle());
    window->setFont(root->font());
    window->setFixedSize(root->size());
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(root);
    root->setObjectName(QStringLiteral("layoutRoot"));
    root_ = root;
}

} // namespace host

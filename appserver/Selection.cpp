#include "Selection.h"

#include "Quoted.h"
#include "ServerModules.h"

namespace appserver {

Selection parseSelection(const QString &text, int keyWidth, const QString &what)
{
    Selection s;
    if (text == QLatin1String("T")) {
        s.all = true;
        return s;
    }
    const auto bad = [&] {
        return rpc::MethodError(QStringLiteral("Lista de %1 inválida: '%2'.").arg(what, quoted(text)));
    };
    if (text.size() < 3 || !text.startsWith('_') || !text.endsWith('_'))
        throw bad();
    for (const QString &key : text.mid(1, text.size() - 2).split('_')) {
        if (key.isEmpty() || key.size() > keyWidth)
            throw bad();
        for (QChar c : key)
            if (!(c.isLetterOrNumber() && c.unicode() < 128))
                throw bad();
        s.keys.insert(key);
    }
    return s;
}

} // namespace appserver

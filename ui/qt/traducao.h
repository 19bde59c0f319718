#pragma once

namespace spoolhub {

/// Installs Qt's own Brazilian Portuguese texts (context menus of text
/// fields, standard buttons and dialogs) into the running application,
/// whatever the user's locale: everything the user sees is Portuguese.
/// Returns false when the translation is not installed (Debian package
/// qt6-translations-l10n); Qt's English texts then stay.
bool CarregarTraducaoQt();

}  // namespace spoolhub

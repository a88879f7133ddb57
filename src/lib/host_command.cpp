#include "lib/host_command.h"

#include <memory>
#include <utility>

#include "lib/tray.h"

namespace zkv {

namespace {

struct QuitLabel {
    std::string_view code;
    std::string_view label;
};

// QUIT_LABELS, in the table's own order.
constexpr QuitLabel kQuitLabels[] = {
    {"en", "Quit"},         {"en_US", "Quit"},
    {"fr", "Quitter"},      {"fr_FR", "Quitter"},      {"fr_CA", "Quitter"}, {"fr_BE", "Quitter"},
    {"ja", "終了"},         {"ja_JP", "終了"},
    {"ko", "종료"},         {"ko_KR", "종료"},
    {"pl", "Zakończ"},      {"pl_PL", "Zakończ"},
    {"ru", "Выйти"},        {"ru_RU", "Выйти"},
    {"it", "Esci"},         {"it_IT", "Esci"},
    {"pt", "Sair"},         {"pt_PT", "Sair"},         {"pt_BR", "Sair"},
    {"es", "Salir"},        {"es_ES", "Salir"},        {"es_MX", "Salir"},
    {"de", "Beenden"},      {"de_DE", "Beenden"},
    {"zh", "退出"},         {"zh_CN", "退出"},         {"zh-Hans", "退出"},
    {"zh_TW", "離開"},      {"zh_HK", "離開"},         {"zh-Hant", "離開"},
    {"nl", "Afsluiten"},    {"nl_NL", "Afsluiten"},
    {"sv", "Avsluta"},      {"sv_SE", "Avsluta"},
    {"da", "Afslut"},       {"da_DK", "Afslut"},
    {"fi", "Lopeta"},       {"fi_FI", "Lopeta"},
    {"no", "Avslutt"},      {"nb_NO", "Avslutt"},      {"nn_NO", "Avslutt"},
    {"cs", "Ukončit"},      {"cs_CZ", "Ukončit"},
    {"el", "Έξοδος"},       {"el_GR", "Έξοδος"},
    {"uk", "Вийти"},        {"uk-UA", "Вийти"},
    {"tr", "Çıkış"},        {"tr_TR", "Çıkış"},
};
constexpr std::string_view kFallbackQuitLabel = "退出";

}  // namespace

std::string_view quit_label(std::string_view lang) {
    for (const auto& row : kQuitLabels)
        if (row.code == lang) return row.label;
    return kFallbackQuitLabel;
}

bool dispatch_command(shell::Invoke& call) {
    if (call.command != kUpdateTrayLanguage) return false;
    auto task = std::make_shared<shell::Invoke>(std::move(call));
    // Nobody waits for the task; it answers the call itself.
    (void)task->app->runtime().spawn([task] { update_tray_language(*task); });
    return true;
}

void update_tray_language(shell::Invoke& call) {
    auto lang = shell::string_argument(call, "lang");
    if (!lang) {
        call.resolver->reject(shell::Json(lang.error().message));
        return;
    }
    shell::Application& app = *call.app;
    auto handle = app.state().try_get<TrayHandle>();
    if (!handle || !handle->tray) {
        call.resolver->resolve(nullptr);
        return;
    }
    auto item = app.create_menu_item({std::string(kQuitItemId), std::string(quit_label(*lang)), true, std::nullopt});
    if (!item) return call.resolver->reject(nullptr);
    auto menu = app.create_menu({*item});
    if (!menu) return call.resolver->reject(nullptr);
    if (!handle->tray->set_menu(*menu)) return call.resolver->reject(nullptr);
    call.resolver->resolve(nullptr);
}

}  // namespace zkv

// The program's own sentences in the eight languages of the language files,
// in their order: Polish, English, Czech, German, Serbian (Latin letters),
// Russian, Croatian, Hungarian.
#include "environment/own_texts.h"

#include <array>

namespace {

using Languages = std::array<const char *, kOwnTextLanguages>;

// One row a sentence, in the order of EOwnText; UTF-8.
constexpr std::array<Languages, std::size_t(EOwnText::Count)> kTexts {{
    // NoNetwork
    {{"brak połączenia z siecią",
      "no network connection",
      "není připojení k síti",
      "keine Netzwerkverbindung",
      "nema mrežne veze",
      "нет подключения к сети",
      "nema mrežne veze",
      "nincs hálózati kapcsolat"}},
    // NoAnswer
    {{"brak odpowiedzi",
      "no answer",
      "žádná odpověď",
      "keine Antwort",
      "nema odgovora",
      "нет ответа",
      "nema odgovora",
      "nincs válasz"}},
    // ServerAnsweredHttp
    {{"serwer odpowiedział HTTP %1",
      "the server answered HTTP %1",
      "server odpověděl HTTP %1",
      "der Server antwortete mit HTTP %1",
      "server je odgovorio HTTP %1",
      "сервер ответил HTTP %1",
      "poslužitelj je odgovorio HTTP %1",
      "a kiszolgáló válasza: HTTP %1"}},
    // ServerClosed
    {{"serwer zamknął połączenie bez odpowiedzi",
      "the server closed the connection without an answer",
      "server ukončil spojení bez odpovědi",
      "der Server hat die Verbindung ohne Antwort geschlossen",
      "server je zatvorio vezu bez odgovora",
      "сервер закрыл соединение, не ответив",
      "poslužitelj je zatvorio vezu bez odgovora",
      "a kiszolgáló válasz nélkül bontotta a kapcsolatot"}},
    // NoProduct
    {{"W folderze programu %1 nie znaleziono żadnego zainstalowanego produktu",
      "No installed product was found in the program's folder %1",
      "Ve složce programu %1 nebyl nalezen žádný nainstalovaný produkt",
      "Im Programmordner %1 wurde kein installiertes Produkt gefunden",
      "U fascikli programa %1 nije pronađen nijedan instalirani proizvod",
      "В папке программы %1 не найдено ни одного установленного продукта",
      "U mapi programa %1 nije pronađen nijedan instalirani proizvod",
      "A program mappájában (%1) nem található telepített termék"}},
    // Nothing
    {{"nic",
      "nothing",
      "nic",
      "nichts",
      "ništa",
      "ничего",
      "ništa",
      "semmi"}},
    // Installed
    {{"Zainstalowano: %1.",
      "Installed: %1.",
      "Nainstalováno: %1.",
      "Installiert: %1.",
      "Instalirano: %1.",
      "Установлено: %1.",
      "Instalirano: %1.",
      "Telepítve: %1."}},
    // NotInstalled
    {{"Nie zainstalowano: %1.",
      "Not installed: %1.",
      "Nenainstalováno: %1.",
      "Nicht installiert: %1.",
      "Nije instalirano: %1.",
      "Не установлено: %1.",
      "Nije instalirano: %1.",
      "Nincs telepítve: %1."}},
    // TriedAgain
    {{"Program spróbuje ponownie przy następnym uruchomieniu. Przyczynę podaje dziennik programu: %1",
      "They are tried again in the next run. The program log says why: %1",
      "Program to zkusí znovu při příštím spuštění. Důvod uvádí protokol programu: %1",
      "Beim nächsten Start versucht das Programm es erneut. Den Grund nennt das Programmprotokoll: %1",
      "Program će pokušati ponovo pri sledećem pokretanju. Razlog je naveden u dnevniku programa: %1",
      "Программа попробует снова при следующем запуске. Причина указана в журнале программы: %1",
      "Program će pokušati ponovno pri sljedećem pokretanju. Razlog je naveden u dnevniku programa: %1",
      "A program a következő indításkor újra megpróbálja. Az okot a program naplója tartalmazza: %1"}},
    // DownloadFailure
    {{"%1 (pobieranie: %2)",
      "%1 (download: %2)",
      "%1 (stahování: %2)",
      "%1 (Herunterladen: %2)",
      "%1 (preuzimanje: %2)",
      "%1 (загрузка: %2)",
      "%1 (preuzimanje: %2)",
      "%1 (letöltés: %2)"}},
    // AnswerFrom
    {{"%1 z adresu %2",
      "%1 from %2",
      "%1 z adresy %2",
      "%1 von %2",
      "%1 sa adrese %2",
      "%1 с адреса %2",
      "%1 s adrese %2",
      "%1, forrás: %2"}},
    // StoppedBeforeItCame
    {{"przerwane przed końcem",
      "stopped before it came",
      "přerušeno před dokončením",
      "vor dem Ende abgebrochen",
      "prekinuto pre završetka",
      "прервана до завершения",
      "prekinuto prije završetka",
      "a befejezés előtt megszakadt"}},
    // LogSaysWhy
    {{"przyczynę podaje dziennik programu",
      "the program log says why",
      "důvod uvádí protokol programu",
      "den Grund nennt das Programmprotokoll",
      "razlog je naveden u dnevniku programa",
      "причина указана в журнале программы",
      "razlog je naveden u dnevniku programa",
      "az okot a program naplója tartalmazza"}},
    // StepFailed
    {{"Krok %1 nie powiódł się: %2",
      "Step %1 failed: %2",
      "Krok %1 selhal: %2",
      "Schritt %1 fehlgeschlagen: %2",
      "Korak %1 nije uspeo: %2",
      "Шаг %1 не выполнен: %2",
      "Korak %1 nije uspio: %2",
      "A(z) %1. lépés sikertelen: %2"}},
    // UnknownError
    {{"nieznany błąd",
      "unknown error",
      "neznámá chyba",
      "unbekannter Fehler",
      "nepoznata greška",
      "неизвестная ошибка",
      "nepoznata pogreška",
      "ismeretlen hiba"}},
}};

constexpr bool EveryLanguageWritten()
{
    for (const Languages &row : kTexts) {
        for (const char *text : row) {
            if (text == nullptr || *text == '\0')
                return false;
        }
    }
    return true;
}
static_assert(EveryLanguageWritten(), "every sentence is written in every language");

} // namespace

QString OwnText(EOwnText text, int language)
{
    const std::size_t row = std::size_t(text);
    if (row >= kTexts.size())
        return {};
    const bool known = language >= 0 && language < kOwnTextLanguages;
    return QString::fromUtf8(kTexts[row][std::size_t(known ? language : kEnglishLanguage)]);
}

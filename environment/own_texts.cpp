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
    // NotHttpAddress
    {{"to nie jest adres http ani https; o nic nie zapytano",
      "not an http or https address; nothing was asked",
      "nejde o adresu http ani https; na nic se nedotazovalo",
      "keine http- oder https-Adresse; es wurde nichts angefragt",
      "nije http ni https adresa; ništa nije zatraženo",
      "это не адрес http или https; запрос не отправлялся",
      "nije http ni https adresa; ništa nije zatraženo",
      "nem http- vagy https-cím; semmilyen kérés nem ment el"}},
    // ReplyNotUnpacked
    {{"gzip: nie udało się rozpakować odpowiedzi",
      "gzip: the reply did not unpack",
      "gzip: odpověď se nepodařilo rozbalit",
      "gzip: die Antwort ließ sich nicht entpacken",
      "gzip: odgovor nije mogao da se raspakuje",
      "gzip: не удалось распаковать ответ",
      "gzip: odgovor se nije mogao raspakirati",
      "gzip: a választ nem sikerült kibontani"}},
    // ReplyTooLong
    {{"Odpowiedź jest dłuższa niż oczekiwane %1 bajtów",
      "The reply is longer than the expected %1 bytes",
      "Odpověď je delší než očekávaných %1 bajtů",
      "Die Antwort ist länger als die erwarteten %1 Bytes",
      "Odgovor je duži od očekivanih %1 bajtova",
      "Ответ длиннее ожидаемых %1 байт",
      "Odgovor je dulji od očekivanih %1 bajtova",
      "A válasz hosszabb a várt %1 bájtnál"}},
    // RefusedAddress
    {{"Odrzucony adres '%1': używane są tylko http i https",
      "Refused address '%1': only http and https are used",
      "Odmítnutá adresa '%1': používají se jen http a https",
      "Abgelehnte Adresse '%1': nur http und https werden verwendet",
      "Odbijena adresa '%1': koriste se samo http i https",
      "Адрес '%1' отклонён: используются только http и https",
      "Odbijena adresa '%1': koriste se samo http i https",
      "Elutasított cím ('%1'): csak http és https használható"}},
    // CannotWriteReply
    {{"Nie można zapisać odpowiedzi: %1",
      "Cannot write the reply: %1",
      "Odpověď nelze zapsat: %1",
      "Die Antwort kann nicht geschrieben werden: %1",
      "Odgovor ne može da se upiše: %1",
      "Не удаётся записать ответ: %1",
      "Odgovor se ne može zapisati: %1",
      "A válasz nem írható ki: %1"}},
    // ClosedWithoutReply
    {{"Serwer zamknął połączenie bez odpowiedzi",
      "The server closed the connection without a reply",
      "Server ukončil spojení bez odpovědi",
      "Der Server hat die Verbindung ohne Antwort geschlossen",
      "Server je zatvorio vezu bez odgovora",
      "Сервер закрыл соединение, не ответив",
      "Poslužitelj je zatvorio vezu bez odgovora",
      "A kiszolgáló válasz nélkül bontotta a kapcsolatot"}},
    // Disconnected
    {{"Połączenie przerwane.",
      "Disconnected.",
      "Spojení přerušeno.",
      "Verbindung getrennt.",
      "Veza je prekinuta.",
      "Соединение разорвано.",
      "Veza je prekinuta.",
      "A kapcsolat megszakadt."}},
    // HttpStatus
    {{"status HTTP %1",
      "HTTP status %1",
      "stav HTTP %1",
      "HTTP-Status %1",
      "HTTP statusni kod %1",
      "HTTP-статус %1",
      "HTTP statusni kod %1",
      "HTTP-állapotkód: %1"}},
    // NoCurlHandle
    {{"biblioteka libcurl nie zwróciła uchwytu",
      "libcurl gave no handle",
      "knihovna libcurl nevrátila popisovač",
      "libcurl hat kein Handle geliefert",
      "biblioteka libcurl nije vratila ručku",
      "библиотека libcurl не выдала дескриптор",
      "biblioteka libcurl nije vratila ručicu",
      "a libcurl nem adott leírót"}},
    // BytesOfBytes
    {{"%1 z %2 bajtów",
      "%1 of %2 bytes",
      "%1 z %2 bajtů",
      "%1 von %2 Bytes",
      "%1 od %2 bajtova",
      "%1 из %2 байт",
      "%1 od %2 bajtova",
      "%1 bájt a(z) %2 bájtból"}},
    // FailedSizeOrMd5
    {{"kopia, która nie przeszła sprawdzenia rozmiaru lub sumy MD5",
      "a copy that failed its size or MD5 check",
      "kopie, která neprošla kontrolou velikosti nebo MD5",
      "eine Kopie, deren Größe oder MD5-Prüfsumme nicht stimmte",
      "kopija koja nije prošla proveru veličine ili MD5 zbira",
      "копия, не прошедшая проверку размера или MD5",
      "kopija koja nije prošla provjeru veličine ili MD5 zbroja",
      "egy másolat, amelynek mérete vagy MD5-összege nem egyezett"}},
    // CrcError
    {{"Błąd sumy CRC pliku '%1'.\n%2",
      "CRC of file '%1' error.\n%2",
      "Chyba CRC souboru '%1'.\n%2",
      "CRC-Fehler der Datei '%1'.\n%2",
      "Greška CRC zbira datoteke '%1'.\n%2",
      "Ошибка CRC файла '%1'.\n%2",
      "Pogreška CRC zbroja datoteke '%1'.\n%2",
      "CRC-hiba a(z) '%1' fájlban.\n%2"}},
    // CannotCreateFolder
    {{"Nie można utworzyć folderu '%1'.\nCzy system plików jest tylko do odczytu?",
      "Could not create dir '%1'.\nRead-Only Filesystem ?",
      "Složku '%1' nelze vytvořit.\nJe systém souborů jen pro čtení?",
      "Der Ordner '%1' konnte nicht angelegt werden.\nIst das Dateisystem schreibgeschützt?",
      "Fascikla '%1' ne može da se napravi.\nDa li je sistem datoteka samo za čitanje?",
      "Не удалось создать папку '%1'.\nФайловая система доступна только для чтения?",
      "Mapa '%1' ne može se stvoriti.\nJe li datotečni sustav samo za čitanje?",
      "A(z) '%1' mappa nem hozható létre.\nCsak olvasható a fájlrendszer?"}},
    // CannotRemoveFile
    {{"Nie można usunąć pliku '%1'.\nCzy system plików jest tylko do odczytu?",
      "Could not remove file '%1'.\nRead-Only Filesystem ?",
      "Soubor '%1' nelze odstranit.\nJe systém souborů jen pro čtení?",
      "Die Datei '%1' konnte nicht gelöscht werden.\nIst das Dateisystem schreibgeschützt?",
      "Datoteka '%1' ne može da se ukloni.\nDa li je sistem datoteka samo za čitanje?",
      "Не удалось удалить файл '%1'.\nФайловая система доступна только для чтения?",
      "Datoteka '%1' ne može se ukloniti.\nJe li datotečni sustav samo za čitanje?",
      "A(z) '%1' fájl nem törölhető.\nCsak olvasható a fájlrendszer?"}},
    // CannotOpenFile
    {{"Nie można otworzyć pliku \"%1\". %2",
      "Cannot open file \"%1\". %2",
      "Soubor \"%1\" nelze otevřít. %2",
      "Die Datei \"%1\" kann nicht geöffnet werden. %2",
      "Datoteka \"%1\" ne može da se otvori. %2",
      "Не удаётся открыть файл \"%1\". %2",
      "Datoteka \"%1\" ne može se otvoriti. %2",
      "A(z) \"%1\" fájl nem nyitható meg. %2"}},
    // TimesAnswered
    {{"liczba prób: %1",
      "%1 times",
      "počet pokusů: %1",
      "%1-mal",
      "broj pokušaja: %1",
      "попыток: %1",
      "broj pokušaja: %1",
      "%1 alkalommal"}},
}};

// Evaluated at compile time by the static_assert below, so a gap in the table stops the build
// rather than showing an empty sentence at run time. A row given only seven strings has its eighth
// slot value-initialised to nullptr. A sentence row left out entirely, with the table still sized
// by EOwnText::Count, becomes a row of nullptr at the end. Both fail here, and so does a ""
// placeholder. Rows in the wrong order or a sentence under the wrong language still pass.
constexpr bool EveryLanguageWritten()
{
    // Walks every row, including any row the initialiser left out, because the std::array always
    // has Count rows.
    for (const Languages &row : kTexts) {
        for (const char *text : row) {
            // The null test must come first, since dereferencing a missing slot would not be a
            // constant expression and would break the build with a less readable error.
            if (text == nullptr || *text == '\0')
                return false;
        }
    }
    // Reached only when each of the Count × kOwnTextLanguages slots holds at least one character.
    return true;
}
// The message is the one a maintainer sees after adding an EOwnText value without a full row, or a
// row with fewer than kOwnTextLanguages strings.
static_assert(EveryLanguageWritten(), "every sentence is written in every language");

} // namespace

// Looks the sentence up by its enum value as row and the language number as column, then decodes
// the UTF-8 literal into a new QString on every call. Placeholders such as %1 are returned
// untouched for the caller's arg().
QString OwnText(EOwnText text, int language)
{
    // The enum's underlying value is the row, which holds only while the rows of kTexts stay in
    // the order of EOwnText.
    const std::size_t row = std::size_t(text);
    // Guards EOwnText::Count and any integer cast into the enum beyond it. Such a value gives an
    // empty QString rather than reading past the table.
    if (row >= kTexts.size())
        return {};
    // Language numbers are column indexes: 0 is Polish, 1 is English, up to 7 for Hungarian. A
    // negative number or anything from 8 upward is treated as unknown.
    const bool known = language >= 0 && language < kOwnTextLanguages;
    // An unknown language falls back to column kEnglishLanguage. For example,
    // OwnText(EOwnText::NoAnswer, 9) gives "no answer" and language 2 gives "žádná odpověď".
    return QString::fromUtf8(kTexts[row][std::size_t(known ? language : kEnglishLanguage)]);
}

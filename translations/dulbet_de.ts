<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>Accessible</name>
    <message>
        <source>a green star</source>
        <translation>ein grüner Stern</translation>
    </message>
    <message>
        <source>a lion</source>
        <extracomment>What the picture shows, never its Esperanto name: a quiz shows this picture and asks for that name (&quot;leono&quot;). No answer of the quiz either.</extracomment>
        <translation>ein Löwe</translation>
    </message>
    <message>
        <source>an elephant</source>
        <translation>ein Elefant</translation>
    </message>
    <message>
        <source>a mouse</source>
        <translation>eine Maus</translation>
    </message>
    <message>
        <source>a leopard</source>
        <translation>ein Leopard</translation>
    </message>
    <message>
        <source>a tortoise</source>
        <extracomment>What the picture shows, never its Esperanto name: a quiz shows this picture and asks for that name (&quot;testudo&quot;). No answer of the quiz either.</extracomment>
        <translation>eine Schildkröte</translation>
    </message>
    <message>
        <source>listen to the word</source>
        <translation>das Wort anhören</translation>
    </message>
    <message>
        <source>right</source>
        <translation>richtig</translation>
    </message>
    <message>
        <source>wrong</source>
        <translation>falsch</translation>
    </message>
    <message>
        <source>back</source>
        <translation>zurück</translation>
    </message>
    <message>
        <source>forward</source>
        <translation>weiter</translation>
    </message>
    <message>
        <source>check</source>
        <translation>prüfen</translation>
    </message>
    <message>
        <source>title</source>
        <translation>Titel</translation>
    </message>
    <message>
        <source>vocabulary %1 of %2</source>
        <translation>Wortschatz %1 von %2</translation>
    </message>
    <message>
        <source>picture quiz %1 of %2</source>
        <translation>Bilderquiz %1 von %2</translation>
    </message>
    <message>
        <source>question %1 of %2</source>
        <translation>Frage %1 von %2</translation>
    </message>
    <message>
        <source>sentence %1 of %2</source>
        <translation>Satz %1 von %2</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>Usage: dulbet [--help] [--version] [Qt options]
A first lesson in Esperanto: seventeen small screens of words, pictures,
sounds and sentences for one beginner.

  --help     show this help and exit
  --version  show the version and exit

Qt&apos;s own options work as usual (for example -display :1 or -platform xcb);
every other argument is ignored. The lesson runs through X11, in a Wayland
session through XWayland, unless QT_QPA_PLATFORM or -platform names another
platform. The word recordings are read from share/dulbet/vezir beside the
program&apos;s bin folder.
</source>
        <translation>Aufruf: dulbet [--help] [--version] [Qt-Optionen]
Eine erste Lektion Esperanto: siebzehn kleine Fenster mit Wörtern, Bildern,
Tönen und Sätzen für Anfängerinnen und Anfänger.

  --help     diese Hilfe anzeigen und beenden
  --version  die Version anzeigen und beenden

Die eigenen Optionen von Qt wirken wie gewohnt (zum Beispiel -display :1 oder
-platform xcb); alle anderen Argumente werden ignoriert. Die Lektion läuft über
X11, in einer Wayland-Sitzung über XWayland, außer QT_QPA_PLATFORM oder
-platform nennt eine andere Plattform. Die Aufnahmen der Wörter werden aus
share/dulbet/vezir neben dem Ordner bin des Programms gelesen.
</translation>
    </message>
    <message>
        <source>
Every button of the lesson has a key, Alt with:
  Right       forward, as &quot;&gt;&quot; does
  Left        back, as &quot;&lt;&quot; does
  P           play the word, as the speaker icon does
  1 to 9      an answer or a word piece, numbered in reading order: line by
              line from the top, each line from the left
  Enter       check the sentence, as &quot;.&quot; does
The digits are the keys of the row of digits on any keyboard layout. A key
does what a click does, only where its button is shown; the caret stays in
the text box, which keeps every other key for typing.
</source>
        <translation>
Jede Schaltfläche der Lektion hat eine Taste, Alt mit:
  Rechts      weiter, wie „&gt;“
  Links       zurück, wie „&lt;“
  P           das Wort abspielen, wie das Lautsprechersymbol
  1 bis 9     eine Antwort oder ein Wortteil, in Lesereihenfolge nummeriert:
              Zeile für Zeile von oben, jede Zeile von links
  Eingabe     den Satz prüfen, wie „.“
Die Ziffern sind die Tasten der Ziffernreihe, bei jeder Tastaturbelegung. Eine
Taste tut, was ein Klick tut, nur wo ihre Schaltfläche zu sehen ist; die
Schreibmarke bleibt im Textfeld, das jede andere Taste zum Schreiben behält.
</translation>
    </message>
</context>
<context>
    <name>Display</name>
    <message>
        <source>cannot open the display (DISPLAY is not set)</source>
        <translation>die Anzeige lässt sich nicht öffnen (DISPLAY ist nicht gesetzt)</translation>
    </message>
    <message>
        <source>cannot open the display &quot;%1&quot;</source>
        <translation>die Anzeige „%1“ lässt sich nicht öffnen</translation>
    </message>
    <message>
        <source>the lesson needs X11 or XWayland, but this session has only the Wayland display &quot;%1&quot; (DISPLAY is not set)</source>
        <translation>die Lektion braucht X11 oder XWayland, aber diese Sitzung hat nur die Wayland-Anzeige „%1“ (DISPLAY ist nicht gesetzt)</translation>
    </message>
</context>
<context>
    <name>Keys</name>
    <message>
        <source>Right</source>
        <translation>Rechts</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>Links</translation>
    </message>
    <message>
        <source>Enter</source>
        <translation>Eingabe</translation>
    </message>
</context>
</TS>

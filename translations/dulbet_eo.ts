<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="eo">
<context>
    <name>Accessible</name>
    <message>
        <source>a green star</source>
        <translation>verda stelo</translation>
    </message>
    <message>
        <source>a lion</source>
        <extracomment>What the picture shows, never its Esperanto name: a quiz shows this picture and asks for that name (&quot;leono&quot;). No answer of the quiz either.</extracomment>
        <translation>granda flava kato kun bruna krinaro</translation>
    </message>
    <message>
        <source>an elephant</source>
        <translation>besto kun longa trunko</translation>
    </message>
    <message>
        <source>a mouse</source>
        <translation>eta malhela besto kun longa vosto</translation>
    </message>
    <message>
        <source>a leopard</source>
        <translation>makulita sovaĝa kato en seka herbo</translation>
    </message>
    <message>
        <source>a tortoise</source>
        <extracomment>What the picture shows, never its Esperanto name: a quiz shows this picture and asks for that name (&quot;testudo&quot;). No answer of the quiz either.</extracomment>
        <translation>besto kun dura verda ŝelo</translation>
    </message>
    <message>
        <source>listen to the word</source>
        <translation>aŭskulti la vorton</translation>
    </message>
    <message>
        <source>right</source>
        <translation>ĝuste</translation>
    </message>
    <message>
        <source>wrong</source>
        <translation>malĝuste</translation>
    </message>
    <message>
        <source>back</source>
        <translation>reen</translation>
    </message>
    <message>
        <source>forward</source>
        <translation>antaŭen</translation>
    </message>
    <message>
        <source>check</source>
        <translation>kontroli</translation>
    </message>
    <message>
        <source>title</source>
        <translation>titolo</translation>
    </message>
    <message>
        <source>vocabulary %1 of %2</source>
        <translation>vortprovizo %1 el %2</translation>
    </message>
    <message>
        <source>picture quiz %1 of %2</source>
        <translation>bildkvizo %1 el %2</translation>
    </message>
    <message>
        <source>question %1 of %2</source>
        <translation>demando %1 el %2</translation>
    </message>
    <message>
        <source>sentence %1 of %2</source>
        <translation>frazo %1 el %2</translation>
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
        <translation>Uzo: dulbet [--help] [--version] [opcioj de Qt]
Unua leciono de Esperanto: dek sep malgrandaj ekranoj kun vortoj, bildoj,
sonoj kaj frazoj por unu komencanto.

  --help     montri ĉi tiun helpon kaj eliri
  --version  montri la version kaj eliri

La propraj opcioj de Qt funkcias kiel kutime (ekzemple -display :1 aŭ
-platform xcb); ĉiu alia argumento estas ignorata. La leciono funkcias per X11,
en Wayland-seanco per XWayland, krom se QT_QPA_PLATFORM aŭ -platform nomas
alian platformon. La registraĵoj de la vortoj estas legataj el
share/dulbet/vezir apud la dosierujo bin de la programo.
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
Ĉiu butono de la leciono havas klavon, Alt kun:
  Dekstren    antaŭen, kiel „&gt;“
  Maldekstren malantaŭen, kiel „&lt;“
  P           ludi la vorton, kiel la laŭtparolila bildeto
  1 ĝis 9     respondo aŭ vortero, numerita laŭ legado: linio post linio de
              supre, ĉiu linio de maldekstre
  Enigo       kontroli la frazon, kiel „.“
La ciferoj estas la klavoj de la cifervico ĉe ĉiu klavararanĝo. Klavo faras
tion, kion faras klako, nur kie ĝia butono videblas; la kursoro restas en la
tekstujo, kiu gardas ĉiun alian klavon por tajpado.
</translation>
    </message>
</context>
<context>
    <name>Display</name>
    <message>
        <source>cannot open the display (DISPLAY is not set)</source>
        <translation>ne eblas malfermi la ekranon (DISPLAY ne estas difinita)</translation>
    </message>
    <message>
        <source>cannot open the display &quot;%1&quot;</source>
        <translation>ne eblas malfermi la ekranon „%1“</translation>
    </message>
    <message>
        <source>the lesson needs X11 or XWayland, but this session has only the Wayland display &quot;%1&quot; (DISPLAY is not set)</source>
        <translation>la leciono bezonas X11 aŭ XWayland, sed ĉi tiu seanco havas nur la Wayland-ekranon „%1“ (DISPLAY ne estas difinita)</translation>
    </message>
</context>
<context>
    <name>Keys</name>
    <message>
        <source>Right</source>
        <translation>Dekstren</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>Maldekstren</translation>
    </message>
    <message>
        <source>Enter</source>
        <translation>Enigo</translation>
    </message>
</context>
</TS>

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>Accessible</name>
    <message>
        <source>a green star</source>
        <translation>une étoile verte</translation>
    </message>
    <message>
        <source>a lion</source>
        <extracomment>What the picture shows, never its Esperanto name: a quiz shows this picture and asks for that name (&quot;leono&quot;). No answer of the quiz either.</extracomment>
        <translation>un lion</translation>
    </message>
    <message>
        <source>an elephant</source>
        <translation>un éléphant</translation>
    </message>
    <message>
        <source>a mouse</source>
        <translation>une souris</translation>
    </message>
    <message>
        <source>a leopard</source>
        <translation>un léopard</translation>
    </message>
    <message>
        <source>a tortoise</source>
        <extracomment>What the picture shows, never its Esperanto name: a quiz shows this picture and asks for that name (&quot;testudo&quot;). No answer of the quiz either.</extracomment>
        <translation>une tortue</translation>
    </message>
    <message>
        <source>listen to the word</source>
        <translation>écouter le mot</translation>
    </message>
    <message>
        <source>right</source>
        <translation>bonne réponse</translation>
    </message>
    <message>
        <source>wrong</source>
        <translation>mauvaise réponse</translation>
    </message>
    <message>
        <source>back</source>
        <translation>précédent</translation>
    </message>
    <message>
        <source>forward</source>
        <translation>suivant</translation>
    </message>
    <message>
        <source>check</source>
        <translation>vérifier</translation>
    </message>
    <message>
        <source>title</source>
        <translation>titre</translation>
    </message>
    <message>
        <source>vocabulary %1 of %2</source>
        <translation>vocabulaire %1 sur %2</translation>
    </message>
    <message>
        <source>picture quiz %1 of %2</source>
        <translation>quiz en images %1 sur %2</translation>
    </message>
    <message>
        <source>question %1 of %2</source>
        <translation>question %1 sur %2</translation>
    </message>
    <message>
        <source>sentence %1 of %2</source>
        <translation>phrase %1 sur %2</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1 : %2</translation>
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
        <translation>Utilisation : dulbet [--help] [--version] [options de Qt]
Une première leçon d&apos;espéranto : dix-sept petits écrans de mots, d&apos;images,
de sons et de phrases pour un débutant.

  --help     afficher cette aide et quitter
  --version  afficher la version et quitter

Les options propres à Qt fonctionnent comme d&apos;habitude (par exemple -display :1
ou -platform xcb) ; tout autre argument est ignoré. La leçon passe par X11, et
dans une session Wayland par XWayland, sauf si QT_QPA_PLATFORM ou -platform
désigne une autre plateforme. Les enregistrements des mots sont lus dans
share/dulbet/vezir, à côté du dossier bin du programme.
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
Chaque bouton de la leçon a une touche, Alt avec :
  Droite      en avant, comme « &gt; »
  Gauche      en arrière, comme « &lt; »
  P           écouter le mot, comme l&apos;icône du haut-parleur
  1 à 9       une réponse ou un morceau de mot, numérotés dans l&apos;ordre de
              lecture : ligne par ligne depuis le haut, chaque ligne depuis la
              gauche
  Entrée      vérifier la phrase, comme « . »
Les chiffres sont les touches de la rangée des chiffres sur toute disposition
de clavier. Une touche fait ce que fait un clic, seulement là où son bouton
est affiché ; le curseur reste dans la zone de texte, qui garde toutes les
autres touches pour la saisie.
</translation>
    </message>
</context>
<context>
    <name>Display</name>
    <message>
        <source>cannot open the display (DISPLAY is not set)</source>
        <translation>impossible d&apos;ouvrir l&apos;affichage (DISPLAY n&apos;est pas défini)</translation>
    </message>
    <message>
        <source>cannot open the display &quot;%1&quot;</source>
        <translation>impossible d&apos;ouvrir l&apos;affichage «&#xa0;%1&#xa0;»</translation>
    </message>
    <message>
        <source>the lesson needs X11 or XWayland, but this session has only the Wayland display &quot;%1&quot; (DISPLAY is not set)</source>
        <translation>la leçon a besoin de X11 ou de XWayland, mais cette session n&apos;a que l&apos;affichage Wayland «&#xa0;%1&#xa0;» (DISPLAY n&apos;est pas défini)</translation>
    </message>
</context>
<context>
    <name>Keys</name>
    <message>
        <source>Right</source>
        <translation>Droite</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>Gauche</translation>
    </message>
    <message>
        <source>Enter</source>
        <translation>Entrée</translation>
    </message>
</context>
</TS>

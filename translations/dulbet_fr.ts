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
</TS>

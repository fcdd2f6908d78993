<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
<context>
    <name>Accessible</name>
    <message>
        <source>a green star</source>
        <translation>una estrella verde</translation>
    </message>
    <message>
        <source>a lion</source>
        <extracomment>What the picture shows, never its Esperanto name: a quiz shows this picture and asks for that name (&quot;leono&quot;). No answer of the quiz either.</extracomment>
        <translation>un león</translation>
    </message>
    <message>
        <source>an elephant</source>
        <translation>un elefante</translation>
    </message>
    <message>
        <source>a mouse</source>
        <translation>un ratón</translation>
    </message>
    <message>
        <source>a leopard</source>
        <translation>un leopardo</translation>
    </message>
    <message>
        <source>a tortoise</source>
        <extracomment>What the picture shows, never its Esperanto name: a quiz shows this picture and asks for that name (&quot;testudo&quot;). No answer of the quiz either.</extracomment>
        <translation>una tortuga</translation>
    </message>
    <message>
        <source>listen to the word</source>
        <translation>escuchar la palabra</translation>
    </message>
    <message>
        <source>right</source>
        <translation>correcto</translation>
    </message>
    <message>
        <source>wrong</source>
        <translation>incorrecto</translation>
    </message>
    <message>
        <source>back</source>
        <translation>atrás</translation>
    </message>
    <message>
        <source>forward</source>
        <translation>adelante</translation>
    </message>
    <message>
        <source>check</source>
        <translation>comprobar</translation>
    </message>
    <message>
        <source>title</source>
        <translation>título</translation>
    </message>
    <message>
        <source>vocabulary %1 of %2</source>
        <translation>vocabulario %1 de %2</translation>
    </message>
    <message>
        <source>picture quiz %1 of %2</source>
        <translation>cuestionario de imagen %1 de %2</translation>
    </message>
    <message>
        <source>question %1 of %2</source>
        <translation>pregunta %1 de %2</translation>
    </message>
    <message>
        <source>sentence %1 of %2</source>
        <translation>frase %1 de %2</translation>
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
        <translation>Uso: dulbet [--help] [--version] [opciones de Qt]
Una primera lección de esperanto: diecisiete pequeñas pantallas de palabras,
imágenes, sonidos y frases para un principiante.

  --help     muestra esta ayuda y termina
  --version  muestra la versión y termina

Las opciones propias de Qt funcionan como de costumbre (por ejemplo -display :1
o -platform xcb); cualquier otro argumento se ignora. La lección funciona con
X11, y en una sesión Wayland con XWayland, salvo que QT_QPA_PLATFORM o
-platform indique otra plataforma. Las grabaciones de las palabras se leen de
share/dulbet/vezir, junto a la carpeta bin del programa.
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
Cada botón de la lección tiene una tecla, Alt con:
  Derecha     adelante, como «&gt;»
  Izquierda   atrás, como «&lt;»
  P           reproducir la palabra, como el icono del altavoz
  1 a 9       una respuesta o una pieza de palabra, numeradas en orden de
              lectura: línea a línea desde arriba, cada línea desde la izquierda
  Intro       comprobar la frase, como «.»
Las cifras son las teclas de la fila de cifras en cualquier distribución de
teclado. Una tecla hace lo que hace un clic, solo donde se ve su botón; el
cursor se queda en el cuadro de texto, que conserva las demás teclas para
escribir.
</translation>
    </message>
</context>
<context>
    <name>Display</name>
    <message>
        <source>cannot open the display (DISPLAY is not set)</source>
        <translation>no se puede abrir la pantalla (DISPLAY no está definida)</translation>
    </message>
    <message>
        <source>cannot open the display &quot;%1&quot;</source>
        <translation>no se puede abrir la pantalla «%1»</translation>
    </message>
    <message>
        <source>the lesson needs X11 or XWayland, but this session has only the Wayland display &quot;%1&quot; (DISPLAY is not set)</source>
        <translation>la lección necesita X11 o XWayland, pero esta sesión solo tiene la pantalla Wayland «%1» (DISPLAY no está definida)</translation>
    </message>
</context>
<context>
    <name>Keys</name>
    <message>
        <source>Right</source>
        <translation>Derecha</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>Izquierda</translation>
    </message>
    <message>
        <source>Enter</source>
        <translation>Intro</translation>
    </message>
</context>
</TS>

<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR">
<context>
    <name>Accessible</name>
    <message>
        <source>a green star</source>
        <translation>uma estrela verde</translation>
    </message>
    <message>
        <source>a lion</source>
        <extracomment>What the picture shows, never its Esperanto name: a quiz shows this picture and asks for that name (&quot;leono&quot;). No answer of the quiz either.</extracomment>
        <translation>um leão</translation>
    </message>
    <message>
        <source>an elephant</source>
        <translation>um elefante</translation>
    </message>
    <message>
        <source>a mouse</source>
        <translation>um camundongo</translation>
    </message>
    <message>
        <source>a leopard</source>
        <translation>um leopardo</translation>
    </message>
    <message>
        <source>a tortoise</source>
        <extracomment>What the picture shows, never its Esperanto name: a quiz shows this picture and asks for that name (&quot;testudo&quot;). No answer of the quiz either.</extracomment>
        <translation>um jabuti</translation>
    </message>
    <message>
        <source>listen to the word</source>
        <translation>ouvir a palavra</translation>
    </message>
    <message>
        <source>right</source>
        <translation>certo</translation>
    </message>
    <message>
        <source>wrong</source>
        <translation>errado</translation>
    </message>
    <message>
        <source>back</source>
        <translation>voltar</translation>
    </message>
    <message>
        <source>forward</source>
        <translation>avançar</translation>
    </message>
    <message>
        <source>check</source>
        <translation>verificar</translation>
    </message>
    <message>
        <source>title</source>
        <translation>título</translation>
    </message>
    <message>
        <source>vocabulary %1 of %2</source>
        <translation>vocabulário %1 de %2</translation>
    </message>
    <message>
        <source>picture quiz %1 of %2</source>
        <translation>quiz de imagem %1 de %2</translation>
    </message>
    <message>
        <source>question %1 of %2</source>
        <translation>pergunta %1 de %2</translation>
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
        <translation>Uso: dulbet [--help] [--version] [opções do Qt]
Uma primeira lição de esperanto: dezessete pequenas telas de palavras,
imagens, sons e frases para um iniciante.

  --help     mostra esta ajuda e sai
  --version  mostra a versão e sai

As opções próprias do Qt funcionam normalmente (por exemplo -display :1 ou
-platform xcb); qualquer outro argumento é ignorado. A lição roda pelo X11 e,
numa sessão Wayland, pelo XWayland, a menos que QT_QPA_PLATFORM ou -platform
indique outra plataforma. As gravações das palavras são lidas de
share/dulbet/vezir, ao lado da pasta bin do programa.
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
Cada botão da lição tem uma tecla, Alt com:
  Direita     avançar, como &quot;&gt;&quot;
  Esquerda    voltar, como &quot;&lt;&quot;
  P           tocar a palavra, como o ícone do alto-falante
  1 a 9       uma resposta ou um pedaço de palavra, numerados em ordem de
              leitura: linha por linha de cima, cada linha da esquerda
  Enter       conferir a frase, como &quot;.&quot;
Os dígitos são as teclas da fileira de dígitos em qualquer layout de teclado.
Uma tecla faz o que um clique faz, só onde o botão dela aparece; o cursor fica
na caixa de texto, que guarda todas as outras teclas para digitar.
</translation>
    </message>
</context>
<context>
    <name>Display</name>
    <message>
        <source>cannot open the display (DISPLAY is not set)</source>
        <translation>não foi possível abrir o display (DISPLAY não está definida)</translation>
    </message>
    <message>
        <source>cannot open the display &quot;%1&quot;</source>
        <translation>não foi possível abrir o display “%1”</translation>
    </message>
    <message>
        <source>the lesson needs X11 or XWayland, but this session has only the Wayland display &quot;%1&quot; (DISPLAY is not set)</source>
        <translation>a lição precisa do X11 ou do XWayland, mas esta sessão só tem o display Wayland “%1” (DISPLAY não está definida)</translation>
    </message>
</context>
<context>
    <name>Keys</name>
    <message>
        <source>Right</source>
        <translation>Direita</translation>
    </message>
    <message>
        <source>Left</source>
        <translation>Esquerda</translation>
    </message>
    <message>
        <source>Enter</source>
        <translation>Enter</translation>
    </message>
</context>
</TS>

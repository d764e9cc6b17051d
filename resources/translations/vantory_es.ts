<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es">
<context>
    <name>AppDelegate</name>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Aceptar</translation>
    </message>
</context>
<context>
    <name>EmptyLibraryHint</name>
    <message>
        <source>No videos yet. Tap the camera to record one.</source>
        <translation>Aún no hay vídeos. Toca la cámara para grabar uno.</translation>
    </message>
</context>
<context>
    <name>FacebookShareViewController</name>
    <message>
        <source>Vantory Video</source>
        <translation>Vídeo de Vantory</translation>
    </message>
    <message>
        <source>Post to Facebook</source>
        <translation>Publicar en Facebook</translation>
    </message>
    <message>
        <source>Post</source>
        <translation>Publicar</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Escape</source>
        <translation>Esc</translation>
    </message>
    <message>
        <source>Video Title</source>
        <translation>Título del vídeo</translation>
    </message>
    <message>
        <source>Posting...</source>
        <translation>Publicando…</translation>
    </message>
    <message>
        <source>Post Failed</source>
        <translation>No se pudo publicar</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Aceptar</translation>
    </message>
</context>
<context>
    <name>FacebookVideoActivity</name>
    <message>
        <source>Facebook</source>
        <translation>Facebook</translation>
    </message>
</context>
<context>
    <name>MainViewController</name>
    <message>
        <source>Vantory</source>
        <extracomment>The application&apos;s name, the list&apos;s title.</extracomment>
        <translation>Vantory</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Atrás</translation>
    </message>
    <message>
        <source>Camera</source>
        <translation>Cámara</translation>
    </message>
    <message>
        <source>Videos</source>
        <translation>Vídeos</translation>
    </message>
    <message>
        <source>Return opens a video, Delete deletes it</source>
        <translation>Intro abre un vídeo, Supr lo elimina</translation>
    </message>
    <message>
        <source>Menu</source>
        <translation>Menú</translation>
    </message>
    <message>
        <source>Library Rebuilt</source>
        <translation>Biblioteca reconstruida</translation>
    </message>
    <message>
        <source>The library could not be read and was set aside as &quot;%1&quot; in Documents. Your videos are being listed again from their files.</source>
        <translation>No se pudo leer la biblioteca y se ha apartado como «%1» en Documents. Tus vídeos se están volviendo a listar a partir de sus archivos.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>Video deleted</source>
        <translation>Vídeo eliminado</translation>
    </message>
</context>
<context>
    <name>SettingsViewController</name>
    <message>
        <source>Settings</source>
        <translation>Ajustes</translation>
    </message>
    <message>
        <source>Drunkenness</source>
        <translation>Embriaguez</translation>
    </message>
    <message>
        <source># of Drinks</source>
        <translation>Copas</translation>
    </message>
    <message>
        <source>Logout of Facebook</source>
        <translation>Cerrar sesión en Facebook</translation>
    </message>
    <message>
        <source>Login with Facebook</source>
        <translation>Iniciar sesión con Facebook</translation>
    </message>
    <message>
        <source>The chosen camera is not connected; %1 is used instead.</source>
        <translation>La cámara elegida no está conectada; se usa «%1» en su lugar.</translation>
    </message>
    <message>
        <source>The chosen microphone is not connected; %1 is used instead.</source>
        <translation>El micrófono elegido no está conectado; se usa «%1» en su lugar.</translation>
    </message>
    <message>
        <source>The chosen camera is not connected, and there is no other.</source>
        <translation>La cámara elegida no está conectada y no hay ninguna otra.</translation>
    </message>
    <message>
        <source>The chosen microphone is not connected, and there is no other.</source>
        <translation>El micrófono elegido no está conectado y no hay ningún otro.</translation>
    </message>
    <message>
        <source>Device not found</source>
        <translation>Dispositivo no encontrado</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>On</source>
        <translation>Activado</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Desactivado</translation>
    </message>
    <message>
        <source>%1 s</source>
        <extracomment>The self-timer&apos;s delay, in seconds.</extracomment>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>Predeterminada</translation>
    </message>
    <message>
        <source>Mirror preview</source>
        <translation>Vista previa en espejo</translation>
    </message>
    <message>
        <source>Self-timer</source>
        <translation>Temporizador</translation>
    </message>
    <message>
        <source>Camera</source>
        <translation>Cámara</translation>
    </message>
    <message>
        <source>Microphone</source>
        <translation>Micrófono</translation>
    </message>
    <message>
        <source>Quality</source>
        <translation>Calidad</translation>
    </message>
    <message>
        <source>None</source>
        <comment>camera</comment>
        <extracomment>No camera at all.</extracomment>
        <translation>Ninguna</translation>
    </message>
    <message>
        <source>None</source>
        <comment>microphone</comment>
        <extracomment>No microphone at all.</extracomment>
        <translation>Ninguno</translation>
    </message>
</context>
<context>
    <name>UndoNotice</name>
    <message>
        <source>Undo</source>
        <translation>Deshacer</translation>
    </message>
</context>
<context>
    <name>VideoViewController</name>
    <message>
        <source>Record</source>
        <translation>Grabar</translation>
    </message>
    <message>
        <source>Drunkenness</source>
        <translation>Embriaguez</translation>
    </message>
    <message>
        <source>Close camera</source>
        <translation>Cerrar la cámara</translation>
    </message>
    <message>
        <source>Escape</source>
        <translation>Esc</translation>
    </message>
    <message>
        <source>Stop recording</source>
        <translation>Detener la grabación</translation>
    </message>
    <message>
        <source>Recording stopped</source>
        <translation>Grabación detenida</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>Resume recording</source>
        <translation>Reanudar la grabación</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pausa</translation>
    </message>
    <message>
        <source>P</source>
        <translation>P</translation>
    </message>
    <message>
        <source>Space</source>
        <translation>Espacio</translation>
    </message>
    <message>
        <source>Space left: %1</source>
        <translation>Espacio restante: %1</translation>
    </message>
    <message>
        <source>Device not found</source>
        <translation>Dispositivo no encontrado</translation>
    </message>
    <message>
        <source>The chosen camera and microphone are not connected; the defaults are used instead.</source>
        <translation>La cámara y el micrófono elegidos no están conectados; se usan los predeterminados en su lugar.</translation>
    </message>
    <message>
        <source>The chosen camera is not connected; the default is used instead.</source>
        <translation>La cámara elegida no está conectada; se usa la predeterminada en su lugar.</translation>
    </message>
    <message>
        <source>The chosen microphone is not connected; the default is used instead.</source>
        <translation>El micrófono elegido no está conectado; se usa el predeterminado en su lugar.</translation>
    </message>
    <message>
        <source>No camera was found.</source>
        <translation>No se encontró ninguna cámara.</translation>
    </message>
    <message>
        <source>The camera gives no picture.</source>
        <translation>La cámara no da imagen.</translation>
    </message>
    <message>
        <source>The camera is no longer available.</source>
        <translation>La cámara ya no está disponible.</translation>
    </message>
    <message>
        <source>The storage is full.</source>
        <translation>El almacenamiento está lleno.</translation>
    </message>
    <message>
        <source>The movie could not be written further (%1).</source>
        <translation>No se pudo seguir escribiendo la película (%1).</translation>
    </message>
    <message>
        <source>Nothing of this recording could be kept.</source>
        <translation>No se pudo conservar nada de esta grabación.</translation>
    </message>
    <message>
        <source>Less than a second of the recording was saved to your videos.</source>
        <translation>Se guardó en tus vídeos menos de un segundo de la grabación.</translation>
    </message>
    <message>
        <source>The first second of the recording was saved to your videos.</source>
        <translation>Se guardó en tus vídeos el primer segundo de la grabación.</translation>
    </message>
    <message numerus="yes">
        <source>The first %n seconds of the recording were saved to your videos.</source>
        <translation>
            <numerusform>Se guardó en tus vídeos el primer segundo de la grabación.</numerusform>
            <numerusform>Se guardaron en tus vídeos los primeros %n segundos de la grabación.</numerusform>
        </translation>
    </message>
    <message>
        <source>Recording without sound: no microphone was found.</source>
        <translation>Grabación sin sonido: no se encontró ningún micrófono.</translation>
    </message>
    <message>
        <source>Storage is almost full: less than a minute of recording fits.</source>
        <translation>El almacenamiento está casi lleno: cabe menos de un minuto de grabación.</translation>
    </message>
    <message>
        <source>Cancel self-timer</source>
        <translation>Cancelar el temporizador</translation>
    </message>
    <message numerus="yes">
        <source>Recording in %n seconds</source>
        <translation>
            <numerusform>Grabación en %n segundo</numerusform>
            <numerusform>Grabación en %n segundos</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>VideoViewerViewController</name>
    <message>
        <source>Movie</source>
        <translation>Película</translation>
    </message>
    <message>
        <source>Space plays and pauses, Left and Right seek 5 seconds, F toggles full screen</source>
        <translation>Espacio reproduce y pausa, Izquierda y Derecha saltan 5 segundos, F activa o quita la pantalla completa</translation>
    </message>
    <message>
        <source>Check out this video I made with Vantory</source>
        <translation>Mira este vídeo que hice con Vantory</translation>
    </message>
</context>
<context>
    <name>facebook::Client</name>
    <message>
        <source>Facebook sharing is not available in this version</source>
        <translation>Compartir en Facebook no está disponible en esta versión</translation>
    </message>
    <message>
        <source>The Facebook login address must use HTTPS.</source>
        <translation>La dirección de inicio de sesión de Facebook debe usar HTTPS.</translation>
    </message>
    <message>
        <source>The web browser could not be opened for the Facebook login.</source>
        <translation>No se pudo abrir el navegador web para iniciar sesión en Facebook.</translation>
    </message>
</context>
<context>
    <name>facebook::Session</name>
    <message>
        <source>The session was replaced</source>
        <translation>La sesión se ha sustituido</translation>
    </message>
    <message>
        <source>The Facebook session is not open</source>
        <translation>La sesión de Facebook no está abierta</translation>
    </message>
    <message>
        <source>Another Facebook login is in progress</source>
        <translation>Ya hay otro inicio de sesión en Facebook en curso</translation>
    </message>
    <message>
        <source>The session was closed</source>
        <translation>La sesión se ha cerrado</translation>
    </message>
    <message>
        <source>The permission was not granted</source>
        <translation>No se concedió el permiso</translation>
    </message>
    <message>
        <source>The permission request was not completed</source>
        <translation>La solicitud de permiso no se completó</translation>
    </message>
</context>
<context>
    <name>media::MoviePlayer</name>
    <message>
        <source>This movie cannot be played.</source>
        <translation>Esta película no se puede reproducir.</translation>
    </message>
    <message>
        <source>%1 (F)</source>
        <translation>%1 (F)</translation>
    </message>
    <message>
        <source>Full Screen</source>
        <translation>Pantalla completa</translation>
    </message>
    <message>
        <source>Position</source>
        <translation>Posición</translation>
    </message>
    <message>
        <source>Position (Left, Right: 5 seconds)</source>
        <extracomment>The keys of the position slider.</extracomment>
        <translation>Posición (Izquierda, Derecha: 5 segundos)</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pausa</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Reproducir</translation>
    </message>
    <message>
        <source>%1 (Space)</source>
        <extracomment>A tooltip: Play or Pause, then its key.</extracomment>
        <translation>%1 (Espacio)</translation>
    </message>
    <message>
        <source>Exit Full Screen</source>
        <translation>Salir de pantalla completa</translation>
    </message>
</context>
<context>
    <name>ui::Accessibility</name>
    <message>
        <source>%1 (%2)</source>
        <extracomment>A tooltip: what a control does, then its keys.</extracomment>
        <translation>%1 (%2)</translation>
    </message>
</context>
<context>
    <name>ui::ActivityViewController</name>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Escape</source>
        <translation>Esc</translation>
    </message>
</context>
<context>
    <name>ui::AlertView</name>
    <message>
        <source>OK</source>
        <translation>Aceptar</translation>
    </message>
</context>
<context>
    <name>ui::BarButtonItem</name>
    <message>
        <source>Done</source>
        <translation>Listo</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Editar</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Guardar</translation>
    </message>
    <message>
        <source>Share</source>
        <translation>Compartir</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Añadir</translation>
    </message>
    <message>
        <source>New</source>
        <translation>Nuevo</translation>
    </message>
    <message>
        <source>Reply</source>
        <translation>Responder</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Eliminar</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Reproducir</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pausa</translation>
    </message>
</context>
<context>
    <name>ui::NavigationBar</name>
    <message>
        <source>Back</source>
        <translation>Atrás</translation>
    </message>
    <message>
        <source>Escape, Alt+Left</source>
        <translation>Esc, Alt+Izquierda</translation>
    </message>
</context>
<context>
    <name>ui::Slider</name>
    <message>
        <source>%1: %2 of 10</source>
        <extracomment>A slider read aloud: its name, then its position in tenths.</extracomment>
        <translation>%1: %2 de 10</translation>
    </message>
</context>
<context>
    <name>ui::SystemActivities</name>
    <message>
        <source>Save to Files</source>
        <translation>Guardar en Archivos</translation>
    </message>
    <message>
        <source>Saving...</source>
        <translation>Guardando…</translation>
    </message>
    <message>
        <source>Saving... %1%</source>
        <translation>Guardando… %1 %</translation>
    </message>
    <message>
        <source>Open With</source>
        <translation>Abrir con</translation>
    </message>
    <message>
        <source>Mail</source>
        <translation>Correo</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Copiar</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>Movies (*.m4v *.mp4 *.mov)</source>
        <translation>Películas (*.m4v *.mp4 *.mov)</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>Todos los archivos (*)</translation>
    </message>
    <message>
        <source>Saved to Files in %1</source>
        <translation>Guardado en %1</translation>
    </message>
    <message>
        <source>Not Saved</source>
        <translation>No se guardó</translation>
    </message>
    <message>
        <source>The movie could not be saved in %1: %2</source>
        <translation>No se pudo guardar la película en %1: %2</translation>
    </message>
    <message>
        <source>Cannot Open</source>
        <translation>No se puede abrir</translation>
    </message>
    <message>
        <source>No program on this computer could open the movie.</source>
        <translation>Ningún programa de este ordenador pudo abrir la película.</translation>
    </message>
    <message>
        <source>Cannot Write Mail</source>
        <translation>No se puede escribir el correo</translation>
    </message>
    <message>
        <source>The mail program could not be opened with the movie attached.</source>
        <translation>No se pudo abrir el programa de correo con la película adjunta.</translation>
    </message>
</context>
<context>
    <name>ui::TableView</name>
    <message>
        <source>Delete</source>
        <translation>Eliminar</translation>
    </message>
</context>
<context>
    <name>ui::TableViewCell</name>
    <message>
        <source>Delete</source>
        <translation>Eliminar</translation>
    </message>
</context>
<context>
    <name>ui::Window</name>
    <message>
        <source>Vantory</source>
        <translation>Vantory</translation>
    </message>
</context>
</TS>

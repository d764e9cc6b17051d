<?xml version='1.0' encoding='utf-8'?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>AppDelegate</name>
    <message>
        <source>Error</source>
        <translation>Erreur</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>FacebookShareViewController</name>
    <message>
        <source>Vantory Video</source>
        <translation>Vidéo Vantory</translation>
    </message>
    <message>
        <source>Post to Facebook</source>
        <translation>Publier sur Facebook</translation>
    </message>
    <message>
        <source>Post</source>
        <translation>Publier</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Escape</source>
        <translation>Échap</translation>
    </message>
    <message>
        <source>Video Title</source>
        <translation>Titre de la vidéo</translation>
    </message>
    <message>
        <source>Posting...</source>
        <translation>Publication…</translation>
    </message>
    <message>
        <source>Post Failed</source>
        <translation>Échec de la publication</translation>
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
        <extracomment>The application's name, the list's title.</extracomment>
        <translation>Vantory</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Retour</translation>
    </message>
    <message>
        <source>Camera</source>
        <translation>Caméra</translation>
    </message>
    <message>
        <source>Videos</source>
        <translation>Vidéos</translation>
    </message>
    <message>
        <source>Return opens a video, Delete deletes it</source>
        <translation>Entrée ouvre une vidéo, Suppr la supprime</translation>
    </message>
    <message>
        <source>Menu</source>
        <translation>Menu</translation>
    </message>
</context>
<context>
    <name>SettingsViewController</name>
    <message>
        <source>Settings</source>
        <translation>Réglages</translation>
    </message>
    <message>
        <source>Drunkenness</source>
        <translation>Ivresse</translation>
    </message>
    <message>
        <source># of Drinks</source>
        <translation>Verres</translation>
    </message>
    <message>
        <source>Logout of Facebook</source>
        <translation>Se déconnecter de Facebook</translation>
    </message>
    <message>
        <source>Login with Facebook</source>
        <translation>Se connecter avec Facebook</translation>
    </message>
</context>
<context>
    <name>VideoViewController</name>
    <message>
        <source>Record</source>
        <translation>Enregistrer</translation>
    </message>
    <message>
        <source>Drunkenness</source>
        <translation>Ivresse</translation>
    </message>
    <message>
        <source>Close camera</source>
        <translation>Fermer la caméra</translation>
    </message>
    <message>
        <source>Escape</source>
        <translation>Échap</translation>
    </message>
    <message>
        <source>Stop recording</source>
        <translation>Arrêter l’enregistrement</translation>
    </message>
    <message>
        <source>Recording stopped</source>
        <translation>Enregistrement interrompu</translation>
    </message>
    <message>
        <source>The movie could not be written further (%1). Everything up to the last complete second is kept.</source>
        <translation>Le film n’a pas pu être écrit plus loin (%1). Tout ce qui précède la dernière seconde complète est conservé.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>VideoViewerViewController</name>
    <message>
        <source>Movie</source>
        <translation>Film</translation>
    </message>
    <message>
        <source>Space plays and pauses, Left and Right seek 5 seconds, F toggles full screen</source>
        <translation>Espace lit et met en pause, Gauche et Droite sautent de 5 secondes, F passe en plein écran ou en sort</translation>
    </message>
    <message>
        <source>Check out this video I made with Vantory</source>
        <translation>Regarde cette vidéo que j’ai faite avec Vantory</translation>
    </message>
</context>
<context>
    <name>media::MoviePlayer</name>
    <message>
        <source>This movie cannot be played.</source>
        <translation>Ce film ne peut pas être lu.</translation>
    </message>
    <message>
        <source>%1 (F)</source>
        <translation>%1 (F)</translation>
    </message>
    <message>
        <source>Full Screen</source>
        <translation>Plein écran</translation>
    </message>
    <message>
        <source>Position</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>Position (Left, Right: 5 seconds)</source>
        <extracomment>The keys of the position slider.</extracomment>
        <translation>Position (Gauche, Droite : 5 secondes)</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Lire</translation>
    </message>
    <message>
        <source>%1 (Space)</source>
        <extracomment>A tooltip: Play or Pause, then its key.</extracomment>
        <translation>%1 (Espace)</translation>
    </message>
    <message>
        <source>Exit Full Screen</source>
        <translation>Quitter le plein écran</translation>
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
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Escape</source>
        <translation>Échap</translation>
    </message>
</context>
<context>
    <name>ui::BarButtonItem</name>
    <message>
        <source>Done</source>
        <translation>Terminé</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Modifier</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Enregistrer</translation>
    </message>
    <message>
        <source>Share</source>
        <translation>Partager</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Ajouter</translation>
    </message>
    <message>
        <source>New</source>
        <translation>Nouveau</translation>
    </message>
    <message>
        <source>Reply</source>
        <translation>Répondre</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Supprimer</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Lire</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
</context>
<context>
    <name>ui::NavigationBar</name>
    <message>
        <source>Back</source>
        <translation>Retour</translation>
    </message>
    <message>
        <source>Escape, Alt+Left</source>
        <translation>Échap, Alt+Gauche</translation>
    </message>
</context>
<context>
    <name>ui::Slider</name>
    <message>
        <source>%1: %2 of 10</source>
        <extracomment>A slider read aloud: its name, then its position in tenths.</extracomment>
        <translation>%1 : %2 sur 10</translation>
    </message>
</context>
<context>
    <name>ui::SystemActivities</name>
    <message>
        <source>Save to Files</source>
        <translation>Enregistrer dans Fichiers</translation>
    </message>
    <message>
        <source>Saving...</source>
        <translation>Enregistrement…</translation>
    </message>
    <message>
        <source>Saving... %1%</source>
        <translation>Enregistrement… %1 %</translation>
    </message>
    <message>
        <source>Not saved: %1</source>
        <translation>Non enregistré : %1</translation>
    </message>
    <message>
        <source>Open With</source>
        <translation>Ouvrir avec</translation>
    </message>
    <message>
        <source>Mail</source>
        <translation>E-mail</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Copier</translation>
    </message>
</context>
<context>
    <name>ui::TableView</name>
    <message>
        <source>Delete</source>
        <translation>Supprimer</translation>
    </message>
</context>
<context>
    <name>ui::TableViewCell</name>
    <message>
        <source>Delete</source>
        <translation>Supprimer</translation>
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

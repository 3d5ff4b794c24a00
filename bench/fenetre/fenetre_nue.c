/* Reference for the start-up benchmark: a bare GTK + WebKitGTK window showing a static page. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <webkit2/webkit2.h>

/* Prints the step name with the wall-clock time in microseconds from g_get_real_time; the flush
   sends each line out at once, so whoever reads the output sees every step when it happens. */
static void imprimer(const char *etape) {
  printf("mesure %s %lld\n", etape, (long long)g_get_real_time());
  fflush(stdout);
}

static void peint(GObject *source, GAsyncResult *resultat, gpointer donnees) {
  (void)donnees;
  /* Finishes the script started in charge, which resolves after two animation frames, so the page
     has been painted; the returned value is dropped, and the step is printed even when the call
     fails and gives NULL. */
  JSCValue *valeur = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), resultat, NULL);
  if (valeur != NULL) g_object_unref(valeur);
  imprimer("premier_ecran");
}

/* The same measure as the program's: the load event, then two animation frames (page painted). */
static void charge(WebKitWebView *vue, WebKitLoadEvent evenement, gpointer donnees) {
  (void)donnees;
  /* load-changed fires several times for one load; only the finished event counts as loaded. */
  if (evenement != WEBKIT_LOAD_FINISHED) return;
  imprimer("chargement");
  webkit_web_view_call_async_javascript_function(
      vue, "await new Promise((f) => requestAnimationFrame(() => requestAnimationFrame(f))); return true;", -1, NULL,
      NULL, NULL, NULL, peint, NULL);
}

static gboolean fermer(GtkWidget *w, GdkEvent *e, gpointer d) {
  (void)w;
  (void)e;
  (void)d;
  gtk_main_quit();
  /* Returning TRUE stops the default handling of the close request; the main loop is ended
     instead. */
  return TRUE;
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  const char *base = g_getenv("DONNEES_NUES");
  WebKitWebsiteDataManager *donnees =
      webkit_website_data_manager_new("base-data-directory", base, "base-cache-directory", base, NULL);
  WebKitWebContext *contexte = webkit_web_context_new_with_website_data_manager(donnees);
  GtkWidget *vue = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", contexte, NULL));
  GtkWidget *fenetre = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(fenetre), 1200, 800);
  gtk_container_add(GTK_CONTAINER(fenetre), vue);
  g_signal_connect(vue, "load-changed", G_CALLBACK(charge), NULL);
  g_signal_connect(fenetre, "delete-event", G_CALLBACK(fermer), NULL);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(vue),
                            "<!doctype html><html><head><meta charset=utf-8><title>Nue</title></head>"
                            "<body><h1>Fenêtre nue</h1><p>Page statique de référence.</p></body></html>",
                            "about:blank");
  gtk_widget_show_all(fenetre);
  /* Blocks until fermer calls gtk_main_quit. */
  gtk_main();
  return 0;
}
